# The example study shipped with the package, and tables the program wrote
# for it (regenerated and compared by the program's own tests).
extdata <- function(...) system.file("extdata", ..., package = "nestprop", mustWork = TRUE)

expected_table <- function(name) {
  utils::read.csv(test_path("expected", name), colClasses = nestprop:::TABLE_CLASSES, na.strings = "NA",
                  check.names = FALSE, stringsAsFactors = FALSE)
}

lab_genotypes <- function() utils::read.csv(extdata("lab", "genotypes.csv"))
lab_families <- function() utils::read.csv(extdata("lab", "families.csv"))
