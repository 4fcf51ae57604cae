# The one way into the engine: the program's own command line, with data
# frames handed over as tables of cells and its messages read back as R's
# conditions. Nothing of the readers or the model is in R.

# A data frame as the engine's table layer takes it: its column names are
# its header, unless they are V1, V2, ... as read.table(header = FALSE)
# gives; every cell as text, NA as the text NA (untyped).
frame_cells <- function(frame, name) {
  names <- names(frame)
  header <- !(length(names) > 0 && identical(names, paste0("V", seq_along(names))))
  list(name = name, header = header, names = as.character(names),
       columns = unname(lapply(frame, cell_text)))
}

# Numbers and factors as the text a file would hold: whole numbers without
# an exponent, so that an ID of 100000 is "100000", not "1e+05".
cell_text <- function(column) {
  if (is.factor(column)) {
    text <- as.character(column)
  } else if (is.double(column)) {
    text <- as.character(column)
    whole <- !is.na(column) & is.finite(column) & column == round(column) & abs(column) < 1e15
    text[whole] <- sprintf("%.0f", column[whole])
  } else {
    text <- as.character(column)
  }
  text[is.na(column)] <- "NA"
  text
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

add_input <- function(inputs, option, item, name) {
  if (is.data.frame(item)) {
    inputs$tables[[length(inputs$tables) + 1]] <- frame_cells(item, name)
    inputs$arguments <- c(inputs$arguments, option, name)
    inputs$names <- c(inputs$names, name)
  } else if (is.character(item) && length(item) == 1 && !is.na(item)) {
    path <- path.expand(item)
    inputs$arguments <- c(inputs$arguments, option, path)
    inputs$names <- c(inputs$names, path)
  } else {
    stop(nestprop_error(sprintf("%s must be a data frame or a file path", name)))
  }
  invisible(inputs)
}

# Several genotype tables: a list of data frames and paths, or paths.
as_items <- function(x) {
  if (is.data.frame(x)) return(list(x))
  if (is.character(x)) return(as.list(x))
  if (is.list(x)) return(x)
  list(x)
}

add_inputs <- function(inputs, option, x, what) {
  if (is.null(x)) return(invisible(inputs))
  items <- as_items(x)
  listed <- !is.data.frame(x) && length(items) > 1 || (is.list(x) && !is.data.frame(x))
  for (i in seq_along(items)) {
    add_input(inputs, option, items[[i]], if (listed) sprintf("%s[[%d]]", what, i) else what)
  }
  invisible(inputs)
}

add_value <- function(inputs, option, value) {
  if (is.null(value)) return(invisible(inputs))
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
                         jobs = 1, layout = "auto", family_columns = NULL, candidate_role = NULL, nests = NULL) {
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
  if (!identical(as.numeric(tolerance), 0)) add_value(inputs, "--tolerance", tolerance)
  add_value(inputs, "--missing", missing)
  add_value(inputs, "--jobs", jobs)
  if (!identical(layout, "auto")) add_value(inputs, "--layout", layout)
  add_value(inputs, "--family-columns", family_columns)
  add_value(inputs, "--candidate-role", candidate_role)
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

# Options named as this package's arguments.
argument_names <- function(text) {
  for (option in c("genotypes", "families", "frequencies", "frequencies-from", "sample-sizes", "prior",
                   "seed", "tolerance", "missing", "jobs", "layout", "family-columns", "candidate-role",
                   "offspring", "loci", "proportions", "replicates", "untyped", "typing-errors")) {
    text <- gsub(paste0("--", option, "(?![a-z-])"), gsub("-", "_", option, fixed = TRUE), text, perl = TRUE)
  }
  text
}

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
            list(message = located(message, tables), call = NULL, file = file, row = row, column = column))
}

nestprop_warning <- function(message, tables) {
  structure(class = c("nestprop_warning", "warning", "condition"),
            list(message = located(message, tables), call = NULL))
}

# The program's warnings become R warnings, one each; its refusals of a
# nest too (the row says "refused"); a run that made nothing is an error.
signal_messages <- function(result, tables, made) {
  lines <- result$errors
  for (line in lines[startsWith(lines, "warning: ")]) {
    warning(nestprop_warning(substring(line, 10), tables))
  }
  failures <- substring(lines[startsWith(lines, "nestprop: ")], 11)
  if (result$status == 130) {
    stop(nestprop_error("the run was stopped: no result was kept", class = "nestprop_stopped"))
  }
  if (!made) {
    if (length(failures) == 0) failures <- paste("the run failed with status", result$status)
    stop(nestprop_error(argument_names(paste(failures, collapse = "\n")), tables))
  }
  for (failure in failures) warning(nestprop_warning(failure, tables))
  invisible(NULL)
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

# Runs the study and reads back the CSV file that `option` writes.
study_file <- function(inputs, option, classes) {
  path <- tempfile("nestprop-", fileext = ".csv")
  on.exit(unlink(path))
  result <- run_inputs(inputs, c(option, path, "--quiet", "--no-wait"))
  made <- file.exists(path) && result$status %in% c(0, 1)
  signal_messages(result, inputs$tables, made)
  read_program_csv(path, classes)
}
