test_that("data frames read with read.csv give the program's table and posterior", {
  expect_identical(plain(estimate(lab_genotypes(), lab_families(), seed = 7)), expected_table("lab-seed-7.csv"))
  posterior <- posterior(lab_genotypes(), lab_families(), seed = 7)
  expected <- utils::read.csv(test_path("expected", "lab-posterior-seed-7.csv"), stringsAsFactors = FALSE)
  expect_equal(names(posterior), names(expected))
  expect_identical(posterior$posterior, expected$posterior)
  expect_identical(posterior$likelihood, expected$likelihood)
})

test_that("file paths give the same table as data frames", {
  expect_identical(plain(estimate(extdata("lab", "genotypes.csv"), extdata("lab", "families.csv"), seed = 7)),
                   expected_table("lab-seed-7.csv"))
})

test_that("headerless tables read with read.delim, a families data frame and a frequency file path", {
  read <- function(name) utils::read.delim(extdata("headerless", name), header = FALSE)
  table <- estimate(list(read("mothers.txt"), read("seeds.txt")), families = read("families.txt"),
                    frequencies = extdata("lab", "frequencies.csv"), sample_sizes = c(36, 36), missing = 0,
                    seed = 7)
  expect_identical(plain(table), expected_table("headerless-seed-7.csv"))
})

test_that("frequencies_from may name the last genotype table", {
  read <- function(name) utils::read.delim(extdata("headerless", name), header = FALSE)
  tables <- list(read("seeds.txt"), read("mothers.txt"))
  by_number <- estimate(tables, families = read("families.txt"), frequencies_from = 2, missing = 0, seed = 7)
  expect_true(all(by_number$status == "ok"))
  expect_identical(plain(by_number),
                   plain(estimate(tables, families = read("families.txt"), frequencies_from = tables[[2]],
                                  missing = 0, seed = 7)))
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
  expect_identical(plain(estimate(factors, lab_families(), seed = 7)), expected)
})

test_that("without a seed, set.seed() makes a call reproducible, another seed another run", {
  families <- lab_families()[1:12, ]
  set.seed(42)
  first <- estimate(lab_genotypes(), families)
  set.seed(42)
  again <- estimate(lab_genotypes(), families)
  set.seed(43)
  other <- estimate(lab_genotypes(), families)
  expect_identical(again, first)
  expect_false(identical(other$seed, first$seed))
  # The seed drawn is the table's, and runs as given.
  expect_identical(plain(estimate(lab_genotypes(), families, seed = first$seed[1])), plain(first))
  expect_true(first$seed[1] >= 0 && first$seed[1] <= 4294967295)
})

test_that("a seed of 100000 or more is passed whole", {
  families <- lab_families()[1:6, ]
  table <- estimate(lab_genotypes(), families, seed = 4000000000)
  expect_identical(unique(table$seed), 4e9)
})

test_that("a genotype matrix with row names gives the rows of its data frame", {
  genotypes <- lab_genotypes()
  families <- lab_families()[1:12, ]
  expected <- plain(estimate(genotypes, families, seed = 5))
  alleles <- as.matrix(genotypes[, -(1:2)])
  rownames(alleles) <- genotypes$Sample
  expect_identical(plain(estimate(alleles, families, seed = 5)), expected)
  character_alleles <- alleles
  storage.mode(character_alleles) <- "character"
  expect_identical(plain(estimate(character_alleles, families, seed = 5)), expected)
  joined <- matrix(paste(alleles[, c(TRUE, FALSE)], alleles[, c(FALSE, TRUE)], sep = "/"), nrow = nrow(alleles),
                   dimnames = list(rownames(alleles), sub("_1$", "", colnames(alleles)[c(TRUE, FALSE)])))
  joined[grepl("NA", joined)] <- NA
  expect_identical(plain(estimate(joined, families, seed = 5)), expected)
  unnamed <- alleles
  rownames(unnamed) <- NULL
  error <- tryCatch(estimate(unnamed, families, seed = 5), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "genotypes is a matrix without row names", fixed = TRUE)
})

test_that("SNP dosages as sequoia keeps them: a numeric matrix with -9 untyped", {
  set.seed(1)
  ids <- c("M1", "M2", sprintf("S%02d", 1:8), sprintf("R%02d", 1:30))
  dosages <- matrix(sample(0:2, length(ids) * 40, replace = TRUE), nrow = length(ids),
                    dimnames = list(ids, sprintf("snp%02d", 1:40)))
  dosages[sample(length(dosages), 30)] <- -9
  families <- data.frame(offspring = sprintf("S%02d", 1:8), mother = rep(c("M1", "M2"), each = 4))
  frame <- data.frame(ID = ids, dosages, check.names = FALSE)
  expected <- plain(estimate(frame, families, seed = 2, layout = "dosage"))
  expect_identical(plain(estimate(dosages, families, seed = 2, layout = "dosage")), expected)
  expect_identical(expected$status, c("ok", "ok"))
})

test_that("the printed estimates keep their key columns in one block, in fixed decimals", {
  table <- estimate(lab_genotypes(), lab_families(), seed = 3)
  table$nest <- paste0(table$nest, "_a_long_field_label_x")  # 25 characters
  table$MostLike[1] <- -3.3e-08
  old <- options(width = 80)
  on.exit(options(old))
  printed <- capture.output(print(table))
  header <- printed[grepl("status", printed)]
  expect_length(header, 1)
  expect_true(grepl("nest", header) && grepl("Expected", header))
  expect_true(all(nchar(printed) <= 80))
  expect_false(any(grepl("e-", printed)))
})

test_that("a SNP matrix in DArT's coding is refused as dosages, and read as said", {
  set.seed(11)
  frequencies <- stats::runif(60, 0.05, 0.5)
  copies <- vapply(frequencies, function(q) stats::rbinom(80, 2, q), numeric(80))
  dimnames(copies) <- list(paste0("I", 1:80), paste0("snp", 1:60))
  dart <- copies
  dart[copies == 1] <- 2
  dart[copies == 2] <- 1
  families <- data.frame(offspring = paste0("I", 41:45), mother = "I1")
  error <- tryCatch(estimate(dart, families, seed = 1), error = identity)
  expect_s3_class(error, "nestprop_error")
  expect_match(conditionMessage(error), "with layout = \"dart\" or layout = \"dosage\"", fixed = TRUE)
  expect_identical(plain(estimate(dart, families, seed = 1, layout = "dart")), plain(estimate(copies, families, seed = 1)))
})
