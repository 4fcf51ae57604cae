// The classic program: the fixed files found beside it, the countdown and
// the report on standard output, and the key wait. Apart from the
// estimation, which hosts that embed the engine share without it.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/console.h"
#include "app/report.h"
#include "app/run_driver.h"
#include "data/checks.h"
#include "data/reader.h"

void read_data_files(DataSet& data) {
    const char* paths[DATA_FILE_COUNT];
    char found[DATA_FILE_COUNT][PATH_CAPACITY];
    for (int file = 0; file < DATA_FILE_COUNT; ++file) {
        paths[file] = find_classic_data_file(static_cast<DataFile>(file), found[file]);
    }
    // Where things stood in the files, for the checks; static, as the data.
    static ReadLayout layout;
    const ReadStatus status = read_data_paths(data, paths, nullptr, &layout);
    if (status.outcome != ReadOutcome::Accepted) {
        // An open failure's message stands without a line break; a refusal is one line.
        std::fputs(status.message, stdout);
        if (status.outcome == ReadOutcome::Refused) std::fputc('\n', stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    std::fputs("Data read in.\n", stdout);
    // Warnings go to standard error, between the line above and the
    // countdown on a console; standard output keeps its bytes.
    static DataWarnings warnings;
    check_data_set(data, layout, CheckSettings{false, 0}, warnings);
    if (warnings.count > 0) std::fflush(stdout);
    print_warnings(stderr, "", warnings);
}

int run_from_files(uint32_t seed) {
    // Filled once and then only read; static keeps them off the stack. The
    // reader makes the nest's storage and the grid's preparation its own,
    // so nothing is allocated once the simulation has started.
    static DataSet data;
    static FastGrid grid;
    static Estimate estimate;
    read_data_files(data);
    if (!estimate_nest(data, seed, stdout, grid, estimate)) return 1;
    char report[REPORT_CAPACITY];
    const size_t length = format_report(estimate, report);
    std::fwrite(report, 1, length, stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

int run_estimation() {
    prepare_standard_output();
    // The seed is the calendar time in whole seconds, taken modulo 2^32.
    const uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
    const int status = run_from_files(seed);
    if (status != 0) return status;
    return wait_for_key_with_prompt();
}
