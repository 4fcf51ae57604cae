# The one way into the engine: the program's own command line, with data
# frames handed over as tables of cells and its messages read back as R's
# conditions. Nothing of the readers or the model is in R.

# A data frame as the engine's table layer takes it: its column names are
# its header, unless they are V1, V2, ... as read.table(header = FALSE)
# gives; every cell as text. NA is the text NA in a genotype table (an
# untyped allele, as a file writes it) and an empty cell elsewhere: in a
# frequency table read.csv() pads short rows with NA, and in a families
# table an NA candidate or nest is none, and an NA offspring is missing.
frame_cells <- function(frame, name, na = "NA") {
  names <- names(frame)
  header <- !(length(names) > 0 && identical(names, paste0("V", seq_along(names))))
  list(name = name, header = header, names = as.character(names),
       columns = unname(lapply(frame, cell_text, na = na)))
}

# Numbers and factors as the text a file would hold: whole numbers without
# an exponent, so that an ID of 100000 is "100000", not "1e+05".
cell_text <- function(column, na = "NA") {
  if (is.factor(column)) {
    text <- as.character(column)
  } else if (is.double(column)) {
    text <- as.character(column)
    whole <- !is.na(column) & is.finite(column) & column == round(column) & abs(column) < 1e15
    text[whole] <- sprintf("%.0f", column[whole])
  } else {
    text <- as.character(column)
  }
  text[is.na(column)] <- na
  text
}

# A genotype table's IDs are its first column (a matrix's row names): an NA
# there would become an individual called "NA", and be linked to an NA in
# the families. Refused, naming R's row.
refuse_na_ids <- function(frame, name, matrix) {
  if (ncol(frame) == 0) return(invisible(NULL))
  missing <- which(is.na(frame[[1]]))
  if (length(missing) == 0) return(invisible(NULL))
  what <- if (matrix) "row name" else sprintf("ID (column %s)", names(frame)[1])
  stop(nestprop_error(sprintf(paste0("%s, row %d: the %s is NA%s: give every individual an ID, or leave ",
                                     "out the rows without one"),
                              name, missing[1], what,
                              if (length(missing) > 1) sprintf(" (and in %d more rows)", length(missing) - 1) else ""),
                      class = "nestprop_na_id"))
}

# The inputs of a run, gathered as the program's options: a data frame is
# handed over under `name`, a file path is given as it is.
new_inputs <- function() {
  inputs <- new.env(parent = emptyenv())
  inputs$arguments <- character()
  inputs$tables <- list()
  inputs$names <- character()
  inputs
}

# A genotype matrix, as sequoia and adegenet keep them: its row names are
# the IDs, first in the table; its column names (if any) its header.
matrix_frame <- function(item, name) {
  if (is.null(rownames(item))) {
    stop(nestprop_error(sprintf(paste0("%s is a matrix without row names: give it the IDs as row names ",
                                       "(rownames(%s) <- ids), or give a data frame with an ID column"), name, name)))
  }
  frame <- data.frame(rownames(item), stringsAsFactors = FALSE)
  for (j in seq_len(ncol(item))) frame[[j + 1]] <- unname(item[, j])
  names(frame) <- if (is.null(colnames(item))) paste0("V", seq_len(ncol(item) + 1)) else c("ID", colnames(item))
  frame
}

add_input <- function(inputs, option, item, name) {
  matrix <- is.matrix(item)
  if (matrix) item <- matrix_frame(item, name)
  if (is.data.frame(item)) {
    genotypes <- option %in% c("--genotypes", "--frequencies-from")
    if (genotypes) refuse_na_ids(item, name, matrix)
    inputs$tables[[length(inputs$tables) + 1]] <- frame_cells(item, name, na = if (genotypes) "NA" else "")
    inputs$arguments <- c(inputs$arguments, option, name)
    inputs$names <- c(inputs$names, name)
  } else if (is.character(item) && length(item) == 1 && !is.na(item)) {
    path <- path.expand(item)
    inputs$arguments <- c(inputs$arguments, option, path)
    inputs$names <- c(inputs$names, path)
  } else {
    stop(nestprop_error(sprintf("%s must be a data frame, a matrix with row names or a file path, not %s", name,
                                described(item))))
  }
  invisible(inputs)
}

# What an argument was, in a few words: never the whole object.
described <- function(x) {
  if (is.data.frame(x)) return(sprintf("a data frame of %d rows", nrow(x)))
  if (is.matrix(x)) return(sprintf("a %d by %d matrix", nrow(x), ncol(x)))
  if (is.null(x)) return("NULL")
  sprintf("%s of length %d", if (is.list(x)) "a list" else paste("a", class(x)[1], "vector"), length(x))
}

# Several genotype tables: a list of data frames, matrices and paths, or paths.
as_items <- function(x) {
  if (is.data.frame(x) || is.matrix(x)) return(list(x))
  if (is.character(x)) return(as.list(x))
  if (is.list(x)) return(x)
  list(x)
}

add_inputs <- function(inputs, option, x, what) {
  if (is.null(x)) return(invisible(inputs))
  items <- as_items(x)
  listed <- !is.data.frame(x) && !is.matrix(x) && length(items) > 1 || (is.list(x) && !is.data.frame(x))
  for (i in seq_along(items)) {
    add_input(inputs, option, items[[i]], if (listed) sprintf("%s[[%d]]", what, i) else what)
  }
  invisible(inputs)
}

add_value <- function(inputs, option, value) {
  if (is.null(value)) return(invisible(inputs))
  if (!is.atomic(value) || is.matrix(value) || length(value) == 0) {
    argument <- gsub("-", "_", sub("^--", "", option), fixed = TRUE)
    wanted <- if (option == "--family-columns") "column names or numbers, as c(\"chick\", \"mother\")" else
      "a number or a short text"
    hint <- if (is.data.frame(value) && option == "--family-columns") " (did you mean families = ?)" else ""
    stop(nestprop_error(paste0(sprintf("%s must be %s, not %s", argument, wanted, described(value)), hint)))
  }
  if (is.numeric(value) && length(value) == 1 && !is.na(value) && value == round(value)) {
    value <- sprintf("%.0f", value)
  }
  inputs$arguments <- c(inputs$arguments, option, paste(as.character(value), collapse = ","))
  invisible(inputs)
}

# The options of a study run, from the arguments of estimate(), posterior(),
# check_data() or design(), which have these names.
study_inputs <- function(genotypes = NULL, families = NULL, frequencies = NULL, sample_sizes = NULL,
                         frequencies_from = NULL, prior = NULL, seed = NULL, tolerance = 0, missing = NULL,
                         jobs = 1, layout = "auto", family_columns = NULL, candidate_role = NULL,
                         offspring_role = NULL, nests = NULL) {
  inputs <- new_inputs()
  add_inputs(inputs, "--genotypes", genotypes, "genotypes")
  genotype_names <- inputs$names
  add_inputs(inputs, "--families", families, "families")
  add_inputs(inputs, "--frequencies", frequencies, "frequencies")
  if (is.numeric(frequencies_from)) {
    # The reference is one of the genotype tables, by its place.
    index <- as.integer(frequencies_from)
    if (length(index) != 1 || is.na(index) || index < 1 || index > length(genotype_names)) {
      stop(nestprop_error("frequencies_from must be the number of one of the genotype tables, a data frame or a path"))
    }
    add_value(inputs, "--frequencies-from", genotype_names[index])
  } else {
    add_inputs(inputs, "--frequencies-from", frequencies_from, "frequencies_from")
  }
  add_value(inputs, "--sample-sizes", sample_sizes)
  add_inputs(inputs, "--prior", prior, "prior")
  add_value(inputs, "--seed", seed)
  # Compared without coercion: tolerance = "a" is the program's usage
  # error, not first a warning of R's.
  if (!(is.numeric(tolerance) && length(tolerance) == 1 && !is.na(tolerance) && tolerance == 0)) {
    add_value(inputs, "--tolerance", tolerance)
  }
  add_value(inputs, "--missing", missing)
  add_value(inputs, "--jobs", jobs)
  if (!identical(layout, "auto")) add_value(inputs, "--layout", layout)
  add_value(inputs, "--family-columns", family_columns)
  add_value(inputs, "--candidate-role", candidate_role)
  add_value(inputs, "--offspring-role", offspring_role)
  if (!is.null(nests)) inputs$arguments <- c(inputs$arguments, "--", path.expand(as.character(nests)))
  inputs
}

# Runs the program on `inputs` with `extra` options; its standard output
# and standard error come back as lines.
run_inputs <- function(inputs, extra) {
  output <- tempfile("nestprop-output-")
  errors <- tempfile("nestprop-errors-")
  on.exit(unlink(c(output, errors)))
  # Options end at "--"; the extra ones go before it.
  arguments <- inputs$arguments
  end <- match("--", arguments)
  arguments <- if (is.na(end)) c(arguments, extra) else append(arguments, extra, after = end - 1)
  # A broken invariant in the engine comes back from C++ as an R error.
  status <- tryCatch(run_program(c("nestprop", arguments), inputs$tables, output, errors, interactive()),
                     error = function(e) stop(nestprop_error(conditionMessage(e))))
  list(status = status, output = read_lines(output), errors = read_lines(errors))
}

read_lines <- function(path) {
  if (!file.exists(path)) return(character())
  readLines(path, warn = FALSE, encoding = "UTF-8")
}

escape_pattern <- function(text) gsub("([][{}()+*^$|\\\\?.])", "\\\\\\1", text)

# "genotypes[[2]]:6:3" becomes "genotypes[[2]], row 5, column L3_1": a
# data frame's rows and columns as R shows them.
located <- function(text, tables) {
  for (table in tables) {
    pattern <- paste0(escape_pattern(table$name), ":([0-9]+)(:([0-9]+))?")
    hits <- gregexpr(pattern, text, perl = TRUE)
    regmatches(text, hits) <- lapply(regmatches(text, hits), function(found) {
      vapply(found, function(hit) place_text(hit, table), "")
    })
  }
  text
}

place_parts <- function(hit, table) {
  numbers <- as.integer(strsplit(substring(hit, nchar(table$name) + 2), ":", fixed = TRUE)[[1]])
  line <- numbers[1]
  column <- if (length(numbers) > 1) numbers[2] else NA_integer_
  row <- if (table$header) line - 1L else line
  list(row = row, column = if (is.na(column) || column > length(table$names)) NA_character_ else table$names[column])
}

place_text <- function(hit, table) {
  parts <- place_parts(hit, table)
  text <- paste0(table$name, if (parts$row == 0) ", its header" else paste0(", row ", parts$row))
  if (!is.na(parts$column)) text <- paste0(text, ", column ", parts$column)
  text
}

# The program's words as this package's: an option with its value's
# placeholder ("--frequencies-from TABLE") is the argument to give
# ("frequencies_from ="), an option alone is the argument's name, and the
# program's help is not pointed to.
OPTION_PLACEHOLDER <- paste0("(?: (?:OFFSPRING,CANDIDATE\\[,NEST\\]|INDIVIDUAL,ROLE,BROOD|N1 N2|FILE|TABLE|VALUE|",
                             "ROLE|CODE|DIR|LIST|RATE|K/N|N|M|R)(?![A-Za-z0-9]))")
argument_names <- function(text) {
  text <- gsub("\\s*Try 'nestprop --help' for more information\\.", "", text)
  text <- gsub("--sample-sizes N1 N2", "sample_sizes = c(N1, N2)", text, fixed = TRUE)
  text <- gsub("--layout (auto|alleles|dosage|dart)\\b", "layout = \"\\1\"", text, perl = TRUE)
  text <- gsub(paste0("--([a-z][a-z-]*)", OPTION_PLACEHOLDER), "\\1 =", text, perl = TRUE)
  text <- gsub("--([a-z][a-z-]*)", "\\1", text, perl = TRUE)
  # Hyphens in the names that were options: the arguments have underscores.
  for (option in c("frequencies-from", "sample-sizes", "family-columns", "candidate-role", "offspring-role",
                   "typing-errors")) {
    text <- gsub(option, gsub("-", "_", option, fixed = TRUE), text, fixed = TRUE)
  }
  text
}

# A text as the user sees it: places in R's rows, words of R.
r_text <- function(text, tables) argument_names(located(text, tables))

nestprop_error <- function(message, tables = list(), class = character()) {
  file <- NA_character_
  row <- NA_integer_
  column <- NA_character_
  for (table in tables) {
    hit <- regmatches(message, regexpr(paste0(escape_pattern(table$name), ":[0-9]+(:[0-9]+)?"), message))
    if (length(hit) == 1) {
      parts <- place_parts(hit, table)
      file <- table$name
      row <- parts$row
      column <- parts$column
      break
    }
  }
  if (is.na(file)) {
    hit <- regmatches(message, regexec("^([^:]+(?::[\\\\/][^:]*)?):([0-9]+)(?::([0-9]+))?: ", message))[[1]]
    if (length(hit) > 0) {
      file <- hit[2]
      row <- as.integer(hit[3])
      column <- if (nzchar(hit[4])) hit[4] else NA_character_
    }
  }
  structure(class = c(class, "nestprop_error", "error", "condition"),
            list(message = r_text(message, tables), call = NULL, file = file, row = row, column = column))
}

nestprop_warning <- function(message, tables = list()) {
  structure(class = c("nestprop_warning", "warning", "condition"),
            list(message = r_text(message, tables), call = NULL))
}

# What kind a warning is: its words without the places, names and numbers
# that differ from one nest or offspring to the next.
warning_kind <- function(text, nests = character()) {
  # A nest's name, whatever it looks like, is not part of the kind: it
  # leads the lines about the nest and may stand inside them.
  for (name in nests[!is.na(nests) & nzchar(nests)]) text <- gsub(name, "", text, fixed = TRUE)
  kind <- gsub("\\([^)]*\\)", "", text)
  kind <- gsub("[^ ,]+, row [0-9]+(, column [^ :]+)?", "", kind)
  kind <- gsub("[^ ]+:[0-9]+(:[0-9]+)?", "", kind)
  kind <- gsub("\\b(locus|loci|offspring|candidate|nest|ID|allele|alleles|individual|column)\\s+[^ :,;]+", "\\1", kind,
               perl = TRUE)
  kind <- gsub("[^ ]*[0-9][^ ]*", "", kind)
  # "1 allele is" and "3 alleles are" are one kind.
  kind <- gsub("\\b([A-Za-z]+)s are\\b", "\\1 is", kind, perl = TRUE)
  gsub("\\s+", " ", kind)
}

# Warnings as a handful of R warnings: one for each kind, with how many
# nests (or lines) it concerns and the first few; every line is kept in the
# result. `warnings` is a data frame of nest (NA: the study's own) and
# warning, already in R's words.
signal_grouped <- function(warnings, where) {
  if (nrow(warnings) == 0) return(invisible(NULL))
  kinds <- vapply(warnings$warning, warning_kind, "", nests = unique(warnings$nest), USE.NAMES = FALSE)
  for (kind in unique(kinds)) {
    these <- warnings[kinds == kind, , drop = FALSE]
    first <- these$warning[1]
    if (nrow(these) == 1) {
      text <- if (is.na(these$nest[1]) || startsWith(first, these$nest[1])) first else paste0(these$nest[1], ": ", first)
    } else {
      nests <- unique(these$nest[!is.na(these$nest)])
      count <- if (length(nests) > 1) sprintf("%d nests", length(nests)) else sprintf("%d warnings", nrow(these))
      shown <- if (length(nests) > 1) paste0("; in ", paste(utils::head(nests, 3), collapse = ", "),
                                              if (length(nests) > 3) ", ..." else "") else ""
      text <- sprintf("%s: %s (the first of them%s); see %s", count, first, shown, where)
    }
    warning(nestprop_warning(text))
  }
  invisible(NULL)
}

# The program's warnings and refusals of nests, in R's words, as a data
# frame of nest (NA for the study's own) and warning. `nests` are the
# study's nests, which lead the lines about them.
program_warnings <- function(result, tables, nests) {
  lines <- result$errors
  # A refusal's item lines (after two blanks) belong to the line above.
  lines <- unlist(strsplit(gsub("\n  ", " ", paste(lines, collapse = "\n"), fixed = TRUE), "\n", fixed = TRUE))
  kept <- c(substring(lines[startsWith(lines, "warning: ")], 10), substring(lines[startsWith(lines, "nestprop: ")], 11))
  nest <- rep(NA_character_, length(kept))
  for (name in nests) nest[is.na(nest) & startsWith(kept, paste0(name, ": "))] <- name
  data.frame(nest = nest, warning = r_text(kept, tables), stringsAsFactors = FALSE)
}

# A run that made nothing is an error, in R's words; a stopped run too.
signal_failure <- function(result, tables, made) {
  if (result$status == 130) {
    stop(nestprop_error("the run was stopped: no result was kept", class = "nestprop_stopped"))
  }
  if (made) return(invisible(NULL))
  lines <- result$errors
  failures <- substring(lines[startsWith(lines, "nestprop: ")], 11)
  # A refusal that lists items keeps its lines.
  for (i in seq_along(lines)) if (startsWith(lines[i], "  ") && i > 1) failures <- c(failures, lines[i])
  if (length(failures) == 0) failures <- paste("the run failed with status", result$status)
  stop(nestprop_error(paste(failures, collapse = "\n"), tables))
}

signal_messages <- function(result, tables, made) {
  signal_failure(result, tables, made)
  signal_grouped(program_warnings(result, tables, character()), "the result's warnings")
}

read_program_csv <- function(path, classes) {
  utils::read.csv(path, colClasses = classes, na.strings = "NA", check.names = FALSE,
                  stringsAsFactors = FALSE, encoding = "UTF-8")
}

TABLE_CLASSES <- c(nest = "character", seed = "numeric", loci = "integer", offspring = "integer",
                   ngd = "integer", fraction = "numeric", NGd = "numeric", MostLike = "numeric",
                   Expected = "numeric", CI_L = "numeric", CI_H = "numeric", status = "character",
                   message = "character", warnings = "integer", tolerance = "integer", missing = "integer",
                   first_sample_size = "integer", second_sample_size = "integer", version = "character",
                   warning_text = "character")

POSTERIOR_CLASSES <- c(nest = "character", proportion = "numeric", prior = "numeric",
                       likelihood = "numeric", posterior = "numeric")

# Runs the study and reads back the CSV file that `option` writes, its
# places and words as R's; every warning line is kept in its "warnings"
# attribute, and a handful are signalled.
study_file <- function(inputs, option, classes) {
  path <- tempfile("nestprop-", fileext = ".csv")
  on.exit(unlink(path))
  result <- run_inputs(inputs, c(option, path, "--quiet", "--no-wait"))
  made <- file.exists(path) && result$status %in% c(0, 1)
  signal_failure(result, inputs$tables, made)
  table <- read_program_csv(path, classes)
  for (column in intersect(c("message", "warning_text"), names(table))) {
    table[[column]] <- r_text(table[[column]], inputs$tables)
  }
  if ("message" %in% names(table)) table$message[table$status == "ok" & table$message == ""] <- NA_character_
  warnings <- program_warnings(result, inputs$tables, unique(table$nest))
  signal_grouped(warnings, "attr(result, \"warnings\")")
  attr(table, "warnings") <- warnings
  table
}

# The seed of a run that was given none: from R's own generator, so that
# set.seed() makes the call reproducible. The seed used is in the table.
seed_from_r <- function() sprintf("%.0f", floor(stats::runif(1) * 4294967296))

# What a study needs: the lab's tables, or classic nest folders.
require_data <- function(genotypes, nests) {
  if (is.null(genotypes) && is.null(nests)) {
    stop(nestprop_error(paste("there is no data to run: give genotypes = (a data frame, a matrix with row names",
                              "or a path) with families =, or nests = (folders of classic nest files)")))
  }
}
