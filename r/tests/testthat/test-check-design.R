test_that("check_data gives the locus summary, the nests and the warnings", {
  report <- check_data(lab_genotypes(), lab_families())
  expect_identical(report$loci$locus, c("Pa01", "Pa04", "Pa07", "Pa11", "Pa15", "Pa18", "Pa22", "Pa25"))
  expect_identical(report$loci$alleles[1], 6L)
  expect_identical(report$nests$status, c("ok", "ok", "ok"))
  expect_identical(nrow(report$warnings), 0L)
})

test_that("both a headed and a headerless data frame are read", {
  headed <- check_data(lab_genotypes(), lab_families())
  read <- function(name) utils::read.delim(extdata("headerless", name), header = FALSE)
  headerless <- check_data(list(read("mothers.txt"), read("seeds.txt")), read("families.txt"), missing = 0,
                           frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36))
  expect_identical(headerless$loci$locus, as.character(1:8))
  expect_identical(headerless$nests$nest, headed$nests$nest)
})

test_that("design gives the design mode's table", {
  table <- design(frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36), offspring = c(5, 10),
                  replicates = 4, proportions = 0.5, seed = 1, jobs = 2)
  expect_identical(table$offspring, c(5L, 10L))
  expect_true(all(table$replicates == 4))
  expect_identical(design(frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36),
                          offspring = c(5, 10), replicates = 4, proportions = 0.5, seed = 1, jobs = 1), table)
})
