test_that("data frames read with read.csv give the program's table and posterior", {
  expect_identical(estimate(lab_genotypes(), lab_families(), seed = 7), expected_table("lab-seed-7.csv"))
  posterior <- posterior(lab_genotypes(), lab_families(), seed = 7)
  expected <- utils::read.csv(test_path("expected", "lab-posterior-seed-7.csv"), stringsAsFactors = FALSE)
  expect_equal(names(posterior), names(expected))
  expect_identical(posterior$posterior, expected$posterior)
  expect_identical(posterior$likelihood, expected$likelihood)
})

test_that("file paths give the same table as data frames", {
  expect_identical(estimate(extdata("lab", "genotypes.csv"), extdata("lab", "families.csv"), seed = 7),
                   expected_table("lab-seed-7.csv"))
})

test_that("headerless tables read with read.delim, a families data frame and a frequency file path", {
  read <- function(name) utils::read.delim(extdata("headerless", name), header = FALSE)
  table <- estimate(list(read("mothers.txt"), read("seeds.txt")), families = read("families.txt"),
                    frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36), missing = 0,
                    seed = 7)
  expect_identical(table, expected_table("headerless-seed-7.csv"))
})

test_that("jobs = 2 gives a result identical to jobs = 1", {
  one <- estimate(lab_genotypes(), lab_families(), seed = 3, jobs = 1)
  two <- estimate(lab_genotypes(), lab_families(), seed = 3, jobs = 2)
  expect_identical(two, one)
})

test_that("factors and numeric IDs are read as their text", {
  genotypes <- lab_genotypes()
  families <- lab_families()
  # Numeric IDs: each individual numbered, in both tables alike, in
  # hundred thousands, which R would print as 1e+05.
  ids <- stats::setNames(seq_along(genotypes$Sample) * 100000, genotypes$Sample)
  numbered <- genotypes
  numbered$Sample <- unname(ids[genotypes$Sample])
  numbered_families <- data.frame(Seed = unname(ids[families$Seed]), Mother = unname(ids[families$Mother]))
  table <- estimate(numbered, numbered_families, seed = 7)
  expected <- expected_table("lab-seed-7.csv")
  expect_identical(table$nest, sprintf("%.0f", unname(ids[expected$nest])))
  expect_identical(table$Expected, expected$Expected)
  factors <- as.data.frame(lapply(genotypes, factor))
  expect_identical(estimate(factors, lab_families(), seed = 7), expected)
})

test_that("the seed comes from the clock when none is given, and is in the table", {
  before <- as.numeric(Sys.time())
  table <- estimate(lab_genotypes(), lab_families())
  expect_true(all(table$seed >= floor(before) - 1 & table$seed <= as.numeric(Sys.time()) + 1))
})
