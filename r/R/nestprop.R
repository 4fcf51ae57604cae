# The package's functions: each runs the program's own engine on data
# frames or files and returns what the program writes, as data frames.

estimate <- function(genotypes = NULL, families = NULL, frequencies = NULL, sample_sizes = NULL,
                     frequencies_from = NULL, prior = NULL, seed = NULL, tolerance = 0, missing = NULL,
                     jobs = 1, layout = "auto", family_columns = NULL, candidate_role = NULL,
                     offspring_role = NULL, nests = NULL) {
  require_data(genotypes, nests)
  if (is.null(seed)) seed <- seed_from_r()
  table <- study_file(do.call(study_inputs, as.list(environment())), "--table", TABLE_CLASSES)
  structure(table, class = c("nestprop_estimates", class(table)))
}

posterior <- function(genotypes = NULL, families = NULL, frequencies = NULL, sample_sizes = NULL,
                      frequencies_from = NULL, prior = NULL, seed = NULL, tolerance = 0, missing = NULL,
                      jobs = 1, layout = "auto", family_columns = NULL, candidate_role = NULL,
                      offspring_role = NULL, nests = NULL) {
  require_data(genotypes, nests)
  if (is.null(seed)) seed <- seed_from_r()
  study_file(do.call(study_inputs, as.list(environment())), "--posterior", POSTERIOR_CLASSES)
}

check_data <- function(genotypes = NULL, families = NULL, frequencies = NULL, sample_sizes = NULL,
                       frequencies_from = NULL, prior = NULL, tolerance = 0, missing = NULL,
                       layout = "auto", family_columns = NULL, candidate_role = NULL, offspring_role = NULL,
                       nests = NULL) {
  require_data(genotypes, nests)
  inputs <- do.call(study_inputs, as.list(environment()))
  result <- run_inputs(inputs, c("--check", "--no-wait"))
  lines <- result$output
  # A table checked alone, before its families exist, has no nest block.
  made <- result$status %in% c(0, 1, 3) && any(startsWith(lines, "== ") | startsWith(lines, "Read "))
  signal_failure(result, inputs$tables, made)
  report <- check_report(lines, inputs$tables)
  signal_grouped(report$warnings, "the report's $warnings")
  structure(report, class = "nestprop_check")
}

print.nestprop_check <- function(x, ...) {
  cat(sprintf("nestprop check: %d loci, %d nests (%d refused), %d warnings\n", nrow(x$loci), nrow(x$nests),
              sum(x$nests$status != "ok"), nrow(x$warnings)))
  if (nrow(x$loci) > 0) {
    cat("\nLoci:\n")
    print(x$loci, row.names = FALSE)
  }
  refused <- x$nests[x$nests$status != "ok", , drop = FALSE]
  if (nrow(refused) > 0) {
    cat("\nNests not run:\n")
    print(refused, row.names = FALSE)
  }
  if (nrow(x$warnings) > 0) {
    cat("\nWarnings:\n")
    shown <- utils::head(x$warnings, 10)
    for (i in seq_len(nrow(shown))) {
      cat("  ", if (is.na(shown$nest[i])) "" else paste0(shown$nest[i], ": "), shown$warning[i], "\n", sep = "")
    }
    if (nrow(x$warnings) > 10) cat(sprintf("  ... and %d more: see $warnings\n", nrow(x$warnings) - 10))
  }
  invisible(x)
}

print.nestprop_estimates <- function(x, ...) {
  key <- intersect(c("nest", "offspring", "ngd", "NGd", "MostLike", "Expected", "CI_L", "CI_H", "status"), names(x))
  shown <- as.data.frame(unclass(x)[key], stringsAsFactors = FALSE)
  # Four decimals, as the page shows them: significant digits would turn a
  # tiny MostLike (-3.3e-08) into scientific notation for the whole column.
  for (column in intersect(c("NGd", "MostLike", "Expected", "CI_L", "CI_H"), key)) {
    shown[[column]] <- round(shown[[column]], 4)
  }
  shown <- fit_nest_names(shown, getOption("width", 80))
  cat(sprintf("nestprop estimates: %d nest%s, seed %s\n", nrow(shown), if (nrow(shown) == 1) "" else "s",
              if (nrow(x) > 0) format(x$seed[1]) else "-"))
  print(shown, row.names = FALSE)
  warned <- attr(x, "warnings")
  if (!is.null(warned) && nrow(warned) > 0) {
    cat(sprintf("%d warning lines: see attr(, \"warnings\") and the warning_text column\n", nrow(warned)))
  }
  invisible(x)
}

# Long nest names shortened (ending in "...") so that the key columns stay
# in one block at the console's width: the names lose a character at a
# time until the printed header is one line, or are 8 characters long.
fit_nest_names <- function(shown, width) {
  if (!("nest" %in% names(shown)) || nrow(shown) == 0) return(shown)
  fits <- function(table) {
    first <- utils::head(table, 50)
    lines <- utils::capture.output(print(first, row.names = FALSE))
    length(lines) == nrow(first) + 1 && all(nchar(lines) <= width)
  }
  names <- shown$nest
  room <- max(nchar(names), na.rm = TRUE)
  while (!fits(shown) && room > 8) {
    room <- room - 1
    long <- !is.na(names) & nchar(names) > room
    shown$nest[long] <- paste0(substr(names[long], 1, room - 3), "...")
  }
  shown
}

# --check's account read back: the locus summary of the lab's tables, each
# nest's state, and every warning with its nest (NA for the study's own).
check_report <- function(lines, tables) {
  lines <- r_text(lines, tables)
  loci <- data.frame(locus = character(), alleles = integer(), typed = integer(), He = numeric(),
                     unlisted_offspring_alleles = character(), stringsAsFactors = FALSE)
  heading <- match(TRUE, startsWith(lines, "Locus "))
  if (!is.na(heading)) {
    rows <- character()
    for (line in lines[-seq_len(heading)]) {
      if (!nzchar(line)) break
      rows <- c(rows, line)
    }
    parts <- regmatches(rows, regexec("^(.*\\S)\\s+([0-9]+)\\s+([0-9]+)\\s+(\\S+)  (.*)$", rows))
    loci <- data.frame(locus = vapply(parts, `[`, "", 2),
                       alleles = as.integer(vapply(parts, `[`, "", 3)),
                       typed = as.integer(vapply(parts, `[`, "", 4)),
                       He = suppressWarnings(as.numeric(vapply(parts, `[`, "", 5))),
                       unlisted_offspring_alleles = vapply(parts, `[`, "", 6),
                       stringsAsFactors = FALSE)
  }
  nest <- NA_character_
  nests <- data.frame(nest = character(), status = character(), message = character(), stringsAsFactors = FALSE)
  warnings <- data.frame(nest = character(), warning = character(), stringsAsFactors = FALSE)
  for (line in lines) {
    if (startsWith(line, "== ")) {
      nest <- substring(line, 4)
      nests[nrow(nests) + 1, ] <- list(nest, "ok", NA_character_)
    } else if (startsWith(line, "warning: ")) {
      warnings[nrow(warnings) + 1, ] <- list(nest, substring(line, 10))
    } else if (!is.na(nest) && grepl("^(Refused|Cannot open): ", line)) {
      state <- if (startsWith(line, "Refused")) "refused" else "cannot open"
      nests[nrow(nests), c("status", "message")] <- list(state, sub("^(Refused|Cannot open): ", "", line))
    }
  }
  # The study's own warnings come once, before the first nest, and again
  # in each nest's block: kept once, without a nest.
  study <- warnings$warning[is.na(warnings$nest)]
  warnings <- warnings[is.na(warnings$nest) | !(warnings$warning %in% study), , drop = FALSE]
  rownames(warnings) <- NULL
  list(loci = loci, nests = nests, warnings = warnings)
}

design <- function(frequencies = NULL, sample_sizes = NULL, frequencies_from = NULL, prior = NULL,
                   offspring = NULL, loci = NULL, proportions = NULL, replicates = NULL, untyped = 0,
                   typing_errors = 0, seed = NULL, tolerance = 0, jobs = 1, nests = NULL) {
  # Without data the program would read the nest files of the working
  # folder, whatever lies there.
  if (is.null(frequencies) && is.null(frequencies_from) && is.null(nests)) {
    stop(nestprop_error(paste("there is no data to plan from: give frequencies = (a data frame or a path) with",
                              "sample_sizes =, frequencies_from = (a genotype table), or nests = (folders of classic",
                              "nest files)")))
  }
  if (is.null(seed)) seed <- seed_from_r()
  inputs <- study_inputs(frequencies = frequencies, sample_sizes = sample_sizes, frequencies_from = frequencies_from,
                         prior = prior, seed = seed, tolerance = tolerance, jobs = jobs)
  add_value(inputs, "--offspring", offspring)
  add_value(inputs, "--loci", loci)
  add_value(inputs, "--proportions", proportions)
  add_value(inputs, "--replicates", replicates)
  if (!identical(as.numeric(untyped), 0)) add_value(inputs, "--untyped", format(untyped, digits = 17))
  if (!identical(as.numeric(typing_errors), 0)) add_value(inputs, "--typing-errors", format(typing_errors, digits = 17))
  if (!is.null(nests)) inputs$arguments <- c(inputs$arguments, "--", path.expand(as.character(nests)))
  path <- tempfile("nestprop-design-", fileext = ".csv")
  on.exit(unlink(path))
  result <- run_inputs(inputs, c("--design", "--table", path, "--quiet", "--no-wait"))
  made <- file.exists(path) && result$status == 0
  signal_messages(result, inputs$tables, made)
  utils::read.csv(path, check.names = FALSE, stringsAsFactors = FALSE)
}
