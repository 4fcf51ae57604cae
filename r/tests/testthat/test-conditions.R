test_that("a duplicated ID is an error of class nestprop_error naming it and its rows", {
  genotypes <- lab_genotypes()
  genotypes$Sample[5] <- genotypes$Sample[3]
  genotypes$Pa01_1[5] <- 999
  error <- tryCatch(estimate(genotypes, lab_families(), seed = 1), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), genotypes$Sample[3], fixed = TRUE)
  expect_match(conditionMessage(error), "genotypes, row 3 and genotypes, row 5", fixed = TRUE)
  expect_identical(error$file, "genotypes")
  expect_identical(error$row, 3L)
})

test_that("a refusal names the data frame in a list, its row and its column", {
  seeds <- utils::read.delim(extdata("headerless", "seeds.txt"), header = FALSE)
  mothers <- utils::read.delim(extdata("headerless", "mothers.txt"), header = FALSE)
  seeds$V4 <- as.character(seeds$V4)
  seeds$V4[5] <- "2O1"
  error <- tryCatch(estimate(list(mothers, seeds), utils::read.delim(extdata("headerless", "families.txt"), header = FALSE),
                             seed = 1), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "genotypes[[2]], row 5, column V4", fixed = TRUE)
  expect_identical(error[c("file", "row", "column")], list(file = "genotypes[[2]]", row = 5L, column = "V4"))
})

test_that("the program's warnings are R warnings, one each", {
  genotypes <- lab_genotypes()
  genotypes$Pa01_1 <- 150
  genotypes$Pa01_2 <- 150
  warnings <- character()
  table <- withCallingHandlers(estimate(genotypes, lab_families(), seed = 1), warning = function(w) {
    expect_s3_class(w, "nestprop_warning")
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_true(any(grepl("Pa01", warnings)))
  expect_identical(anyDuplicated(warnings), 0L)
  expect_true(all(table$warnings > 0))
})

test_that("a bad option is an error named by the argument", {
  error <- tryCatch(estimate(lab_genotypes(), lab_families(), tolerance = -1), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "^tolerance")
})
