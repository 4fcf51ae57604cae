// The glue's registration with R, in the form cpp11::cpp_register() writes.
#include "cpp11/declarations.hpp"
#include <R_ext/Visibility.h>

// run_program.cpp
int run_program(cpp11::strings arguments, cpp11::list tables, std::string output, std::string errors, bool progress);
// Converts each R argument to its C++ type, runs run_program, and returns its exit status as an R
// value.
extern "C" SEXP _nestprop_run_program(SEXP arguments, SEXP tables, SEXP output, SEXP errors, SEXP progress) {
  // BEGIN_CPP11 and END_CPP11 turn a C++ exception, such as check_failed's logic_error, into an R
  // error rather than letting it cross into R's C code.
  BEGIN_CPP11
    return cpp11::as_sexp(run_program(cpp11::as_cpp<cpp11::decay_t<cpp11::strings>>(arguments),
                                      cpp11::as_cpp<cpp11::decay_t<cpp11::list>>(tables),
                                      cpp11::as_cpp<cpp11::decay_t<std::string>>(output),
                                      cpp11::as_cpp<cpp11::decay_t<std::string>>(errors),
                                      cpp11::as_cpp<cpp11::decay_t<bool>>(progress)));
  END_CPP11
}

extern "C" {
// Each entry gives the name, address and argument count (5); the null entry ends the table.
static const R_CallMethodDef CallEntries[] = {
    {"_nestprop_run_program", (DL_FUNC) &_nestprop_run_program, 5},
    {NULL, NULL, 0}
};
}

extern "C" attribute_visible void R_init_nestprop(DllInfo* dll) {
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  // With dynamic lookup off and symbols forced, R reaches this routine only through its registered
  // entry.
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
