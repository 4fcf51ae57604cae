test_that("check_data gives the locus summary, the nests and the warnings", {
  report <- check_data(lab_genotypes(), lab_families())
  expect_identical(report$loci$locus, c("Pa01", "Pa04", "Pa07", "Pa11", "Pa15", "Pa18", "Pa22", "Pa25"))
  expect_identical(report$loci$alleles[1], 6L)
  expect_identical(report$nests$status, c("ok", "ok", "ok"))
  expect_identical(nrow(report$warnings), 0L)
  expect_s3_class(report, "nestprop_check")
  expect_output(print(report), "nestprop check: 8 loci, 3 nests")
})

test_that("check_data keeps each nest's own warnings, and signals a handful", {
  genotypes <- lab_genotypes()
  offspring <- grepl("-s", genotypes$Sample)
  genotypes$Pa01_1[offspring] <- 997
  genotypes$Pa07_2[offspring] <- 996
  genotypes$Pa22_1[1:3] <- NA
  got <- collect_warnings(check_data(genotypes, lab_families()))
  report <- got$value
  expect_lte(length(got$warnings), 5)
  expect_true(all(c("F003", "F008") %in% report$warnings$nest))
  expect_false(any(grepl("^(F003: )+nest F003", got$warnings)))
})

test_that("both a headed and a headerless data frame are read", {
  headed <- check_data(lab_genotypes(), lab_families())
  read <- function(name) utils::read.delim(extdata("headerless", name), header = FALSE)
  headerless <- check_data(list(read("mothers.txt"), read("seeds.txt")), read("families.txt"), missing = 0,
                           frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36))
  expect_identical(headerless$loci$locus, as.character(1:8))
  expect_identical(headerless$nests$nest, headed$nests$nest)
})

test_that("design passes its rates exactly, and takes its seed from set.seed", {
  run <- function(...) design(frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36), offspring = 5,
                              replicates = 2, proportions = 0.5, jobs = 1, ...)
  table <- run(untyped = 0.123456789, seed = 1)
  expect_identical(table$untyped, 0.123456789)
  set.seed(9)
  first <- run()
  set.seed(9)
  expect_identical(run(), first)
})

test_that("estimate runs classic nest folders given as nests", {
  folder <- file.path(tempdir(), "classic-nest")
  dir.create(folder, showWarnings = FALSE)
  examples <- extdata("classic")
  file.copy(list.files(examples, full.names = TRUE), folder, overwrite = TRUE)
  table <- estimate(nests = folder, seed = 1)
  expect_identical(table$status, "ok")
  expect_identical(table$nest, folder)
})

test_that("design gives the design mode's table", {
  table <- design(frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36), offspring = c(5, 10),
                  replicates = 4, proportions = 0.5, seed = 1, jobs = 2)
  expect_identical(table$offspring, c(5L, 10L))
  expect_true(all(table$replicates == 4))
  expect_identical(design(frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36),
                          offspring = c(5, 10), replicates = 4, proportions = 0.5, seed = 1, jobs = 1), table)
})

test_that("check_data reads a genotype table alone, before its families exist", {
  report <- check_data(lab_genotypes())
  expect_identical(report$loci$locus, c("Pa01", "Pa04", "Pa07", "Pa11", "Pa15", "Pa18", "Pa22", "Pa25"))
  expect_identical(nrow(report$nests), 0L)
  expect_output(print(report), "8 loci, 0 nests")
})
