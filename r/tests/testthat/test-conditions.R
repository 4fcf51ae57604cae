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

test_that("the program's warnings are a handful of R warnings, one a kind, and every line is kept", {
  genotypes <- lab_genotypes()
  offspring <- grepl("-s", genotypes$Sample)
  genotypes$Pa01_1[offspring] <- 997
  genotypes$Pa04_1[offspring] <- 998
  classes <- character()
  got <- withCallingHandlers(collect_warnings(estimate(genotypes, lab_families(), seed = 1)),
                             warning = function(w) classes <<- c(classes, class(w)[1]))
  table <- got$value
  # Two kinds of line, on every nest: two R warnings, each counting them.
  lines <- attr(table, "warnings")
  expect_true(nrow(lines) >= 2 * nrow(table))
  expect_length(got$warnings, 1)
  expect_match(got$warnings[1], sprintf("^%d nests: ", nrow(table)))
  expect_match(got$warnings[1], "see attr(result, \"warnings\")", fixed = TRUE)
  expect_true(all(classes == "nestprop_warning"))
  expect_true(all(table$warnings > 0))
  expect_false(any(grepl("^ ", got$warnings)))
})

test_that("a refused row's message names R's row, as the condition does", {
  genotypes <- lab_genotypes()
  genotypes$Pa01_1[genotypes$Sample == "F003"] <- 999
  got <- collect_warnings(estimate(genotypes, lab_families(), seed = 1, frequencies = extdata("lab", "frequencies.csv"),
                                   sample_sizes = c(30, 30)))
  row <- which(genotypes$Sample == "F003")
  refused <- got$value[got$value$status == "refused", ]
  expect_match(refused$message, sprintf("genotypes, row %d", row), fixed = TRUE)
  expect_true(any(grepl(sprintf("genotypes, row %d", row), got$warnings, fixed = TRUE)))
  expect_true(all(is.na(got$value$message[got$value$status == "ok"])))
  # A families refusal: R's row 2 of the families, its header not counted.
  families <- lab_families()
  families$Mother[2] <- families$Seed[2]
  error <- tryCatch(estimate(lab_genotypes(), families, seed = 1), error = identity)
  expect_match(conditionMessage(error), "families, row 2", fixed = TRUE)
  expect_identical(error$row, 2L)
})

test_that("no data is an error, never a run of the working folder", {
  old <- setwd(tempdir())
  on.exit(setwd(old))
  for (call in list(quote(estimate()), quote(posterior(seed = 1)), quote(check_data()))) {
    error <- tryCatch(eval(call), error = identity)
    expect_s3_class(error, "nestprop_error")
    expect_match(conditionMessage(error), "there is no data to run", fixed = TRUE)
  }
})

test_that("no condition speaks the command line, and arguments are named as R's", {
  conditions <- list(
    tryCatch(estimate(lab_genotypes(), lab_families(), frequencies = extdata("lab", "frequencies.csv")),
             error = identity),
    tryCatch(estimate(lab_genotypes(), lab_families(), tolerance = "a"), error = identity, warning = identity),
    tryCatch(estimate(lab_genotypes(), family = lab_families()), error = identity),
    tryCatch(estimate(lab_genotypes(), lab_families()[0, ], seed = 1), error = identity),
    tryCatch(estimate(lab_genotypes(), list(1, 2)), error = identity))
  texts <- vapply(conditions, conditionMessage, "")
  for (condition in conditions) expect_s3_class(condition, "nestprop_error")
  expect_false(any(grepl("--", texts, fixed = TRUE)))
  expect_false(any(grepl("help", texts, fixed = TRUE)))
  expect_match(texts[1], "sample_sizes =", fixed = TRUE)
  expect_match(texts[2], "^tolerance")
  expect_match(texts[3], "did you mean families", fixed = TRUE)
  expect_true(nchar(texts[3]) < 200)
  expect_match(texts[4], "^families: ")
})

test_that("a bad option is an error named by the argument", {
  error <- tryCatch(estimate(lab_genotypes(), lab_families(), tolerance = -1), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "^tolerance")
})

test_that("inputs as R holds them work as their files do, and NA IDs are refused by R's row", {
  genotypes <- lab_genotypes()
  families <- lab_families()
  flat <- estimate(genotypes, families, seed = 5)
  # The prior as a data frame: one column of weights, or proportion and weight.
  weights <- c(rep(1, 50), rep(3, 51))
  path <- tempfile(fileext = ".txt")
  writeLines(format(weights), path)
  on.exit(unlink(path))
  by_file <- estimate(genotypes, families, seed = 5, prior = path)
  expect_false(identical(plain(by_file), plain(flat)))
  for (prior in list(data.frame(weight = weights), data.frame(proportion = (0:100) / 100, weight = weights),
                     data.frame(V1 = weights))) {
    expect_identical(plain(estimate(genotypes, families, seed = 5, prior = prior)), plain(by_file))
  }
  # A frequency table read with header = FALSE: short rows padded with NA.
  frequencies <- utils::read.csv(extdata("lab", "frequencies.csv"), header = FALSE)
  expect_true(anyNA(frequencies))
  expect_identical(plain(estimate(genotypes, families, seed = 5, frequencies = frequencies, sample_sizes = c(30, 30))),
                   plain(estimate(genotypes, families, seed = 5, frequencies = extdata("lab", "frequencies.csv"),
                                  sample_sizes = c(30, 30))))
  # NA IDs: a data frame's first column, a matrix's row names.
  genotypes$Sample[4] <- NA
  error <- tryCatch(estimate(genotypes, families, seed = 5), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "genotypes, row 4: the ID (column Sample) is NA", fixed = TRUE)
  snps <- matrix(c(0, 1, 2, 1, 0, 2), nrow = 3, dimnames = list(c("F1", NA, "S1"), c("rs1", "rs2")))
  error <- tryCatch(estimate(snps, data.frame(offspring = "S1", mother = "F1"), seed = 5), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "genotypes, row 2: the row name is NA", fixed = TRUE)
  # An NA offspring in the families is a row without its offspring, not an
  # individual called NA.
  families$Seed[2] <- NA
  error <- tryCatch(estimate(lab_genotypes(), families, seed = 5), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "families, row 2: the row has no offspring ID", fixed = TRUE)
})

test_that("design() with no data is an error, never a plan from the working folder's files", {
  folder <- tempfile("classic-")
  dir.create(folder)
  file.copy(list.files(extdata("classic"), full.names = TRUE), folder)
  old <- setwd(folder)
  on.exit(setwd(old))
  error <- tryCatch(design(offspring = 5, replicates = 2, seed = 1), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "there is no data to plan from", fixed = TRUE)
})

test_that("warnings group by kind whatever the nests are called", {
  genotypes <- lab_genotypes()
  families <- lab_families()
  # Mothers named without a digit, and with signs that mean something in a
  # regular expression.
  mothers <- unique(families$Mother)
  names <- c("Alpha*", "Beta+", "Gamma.")[seq_along(mothers)]
  for (i in seq_along(mothers)) {
    genotypes$Sample[genotypes$Sample == mothers[i]] <- names[i]
    families$Mother[families$Mother == mothers[i]] <- names[i]
  }
  offspring <- grepl("-s", genotypes$Sample)
  genotypes$Pa01_1[offspring] <- 997
  genotypes$Pa04_1[which(offspring)[1]] <- 998
  got <- collect_warnings(estimate(genotypes, families, seed = 1))
  expect_gt(nrow(attr(got$value, "warnings")), 3)
  # One kind for "1 allele is" and "3 alleles are", one for the other.
  expect_lte(length(got$warnings), 2)
  checked <- collect_warnings(check_data(genotypes, families))
  expect_lte(length(checked$warnings), 2)
})
