# The glue's entry, as cpp11::cpp_register() writes it.

run_program <- function(arguments, tables, output, errors, progress) {
  .Call(`_nestprop_run_program`, arguments, tables, output, errors, progress)
}
