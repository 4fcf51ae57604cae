// The program's console, as R hosts it: its standard output and standard
// error go to two files that the R side reads back, progress only in an
// interactive session, R's own interrupt key between nests, and no key
// wait, no signal handlers and nothing written to the process's streams.
#include "app/console.h"

#include <cstring>
#include <filesystem>
#include <random>

#include <R_ext/Utils.h>
#include <Rinternals.h>

#include "r_host.h"

namespace {

FILE* hostOutput = nullptr;
FILE* hostErrors = nullptr;
bool hostProgress = false;

void check_interrupt(void*) { R_CheckUserInterrupt(); }

}  // namespace

void host_streams(FILE* output, FILE* errors, bool progress) {
    hostOutput = output;
    hostErrors = errors;
    hostProgress = progress;
}

FILE* program_output() { return hostOutput; }

FILE* program_errors() { return hostErrors; }

// R_CheckUserInterrupt jumps out of C++ when the user has pressed the
// interrupt key; R_ToplevelExec catches that jump and answers false, so the
// run can stop its threads and return as usual.
bool stop_requested() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

const char* find_classic_data_file(DataFile file, char (&)[PATH_CAPACITY]) { return data_file_name(file); }

bool program_folder(char (&)[PATH_CAPACITY]) { return false; }

void prepare_standard_output() {}

bool is_terminal(FILE* stream) { return stream != nullptr && stream == hostErrors && hostProgress; }

bool threads_available() { return true; }

bool console_closes_with_program() { return false; }

std::vector<std::string> expand_wildcards(const std::string& pattern) { return {pattern}; }

// Part of the name of a file being written: any number will do that two R
// sessions writing beside each other are unlikely to share.
int process_id() {
    static const int id = static_cast<int>(std::random_device{}() & 0x7fffffff);
    return id;
}

bool replace_file(const char* from, const char* to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

void remove_if_interrupted(const char*) {}

void keep_when_interrupted(const char*) {}

int wait_for_key() { return 0; }

int wait_for_key_with_prompt() { return 0; }
