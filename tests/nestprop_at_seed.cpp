// Test helper: the program's run with a seed given on the command line
// instead of the clock, and no key wait. Same files, same output.
#include <cstdlib>

#include "app/console.h"
#include "app/run_driver.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    prepare_standard_output();
    return run_from_files(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)));
}
