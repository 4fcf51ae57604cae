# The example study shipped with the package, and tables the program wrote
# for it (regenerated and compared by the program's own tests).
extdata <- function(...) system.file("extdata", ..., package = "nestprop", mustWork = TRUE)

# The program's table as estimate() gives it: a data frame whose message
# is NA on the rows that ran.
expected_table <- function(name) {
  table <- utils::read.csv(test_path("expected", name), colClasses = nestprop:::TABLE_CLASSES, na.strings = "NA",
                           check.names = FALSE, stringsAsFactors = FALSE)
  table$message[table$status == "ok"] <- NA_character_
  table
}

# estimate()'s result as a bare data frame, its class and warnings set aside.
plain <- function(result) {
  attr(result, "warnings") <- NULL
  class(result) <- "data.frame"
  result
}

# The R warnings a call signals, as texts, and its value.
collect_warnings <- function(expr) {
  warnings <- character()
  value <- withCallingHandlers(expr, warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = warnings)
}

lab_genotypes <- function() utils::read.csv(extdata("lab", "genotypes.csv"))
lab_families <- function() utils::read.csv(extdata("lab", "families.csv"))
