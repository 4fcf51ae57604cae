/*
 * Builds nest data sets from inline texts, manages scratch files, and on POSIX systems runs a
 * built program in a forked child. The three nest texts are either handed straight to the
 * status-returning reader as named inputs or written out as the files the programs open.
 * run_program forks, points the child's standard streams at /dev/null, a pipe or file and a stderr
 * file, and then execs. The parent drains the pipe before waiting and reads the stderr file last.
 * run_detached is run_program with at most one argument and no extra environment.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

std::string uniform_prior_text() {
    std::string text;
    // One line of weight 1 for each of the GRID_POINTS grid points, so every proportion starts
    // equally likely.
    for (int k = 0; k < GRID_POINTS; ++k) text += "1\n";
    return text;
}

ReadStatus read_texts(const NestTexts& texts, DataSet& data, const int32_t* missingCode) {
    // Each input pairs the file name the reader expects with a view of the string's bytes, not a
    // copy. `texts` must stay alive for the whole read.
    const TextInput inputs[DATA_FILE_COUNT] = {
        {"alledata.txt", reinterpret_cast<const unsigned char*>(texts.alleles.data()), texts.alleles.size()},
        {"genedata.txt", reinterpret_cast<const unsigned char*>(texts.genotypes.data()), texts.genotypes.size()},
        {"priordis.txt", reinterpret_cast<const unsigned char*>(texts.prior.data()), texts.prior.size()},
    };
    return read_data_texts(data, inputs, nullptr, missingCode);
}

DataSet data_from_texts(const NestTexts& texts, const int32_t* missingCode) {
    DataSet data;
    const ReadStatus status = read_texts(texts, data, missingCode);
    // EXPECT rather than ASSERT, so a refused read prints the reader's message and the test goes
    // on with whatever `data` holds.
    EXPECT_EQ(status.outcome, ReadOutcome::Accepted) << status.message;
    return data;
}

std::string make_scratch_folder() {
    // The counter keeps names distinct within one process even when two calls read the same clock
    // tick.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("nestprop-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    // Also creates any missing parent folders.
    std::filesystem::create_directories(path);
    return path.string();
}

void write_file(const std::string& path, const std::string& content) {
    // Binary mode writes the bytes unchanged, so "\r\n" in a text reaches the file as written.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened yields an empty string.
    content << in.rdbuf();
    return content.str();
}

void write_nest(const std::string& folder, const NestTexts& texts) {
    // ofstream does not create folders, so the nest folder must exist before the three writes.
    std::filesystem::create_directories(folder);
    write_file(folder + "/alledata.txt", texts.alleles);
    write_file(folder + "/genedata.txt", texts.genotypes);
    write_file(folder + "/priordis.txt", texts.prior);
}

NestTexts tiny_nest() {
    NestTexts texts;
    // Four loci of 3 to 5 alleles each.
    texts.alleles =
        "4\n"
        "3 0.5 0.3 0.2\n"
        "4 0.4 0.3 0.2 0.1\n"
        "5 0.3 0.25 0.2 0.15 0.1\n"
        "3 0.6 0.25 0.15\n";
    // Sample sizes 10 and 12; six offspring, four compatible at every locus.
    texts.genotypes =
        "10 12 6\n"
        "0 1   2 3   1 4   0 2\n"
        "0 2   2 2   4 0   0 1\n"
        "1 1   3 0   1 1   2 2\n"
        "2 2   0 1   3 0   0 0\n"
        "0 0   2 1   1 2   2 1\n"
        "1 2   3 3   4 4   1 0\n"
        "0 1   1 1   2 3   0 2\n";
    texts.prior = uniform_prior_text();
    return texts;
}

#ifndef _WIN32
ProgramRun run_program(const std::string& program, const std::string& folder,
                       const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       const char* outputPath) {
    int pipeEnds[2];
    // Fails before forking, with status -1 and empty output and errors.
    if (pipe(pipeEnds) != 0) return ProgramRun{-1, "", ""};
    // Standard error goes to a file, so the parent drains only one pipe and cannot block on a
    // second full one.
    const std::string errorsPath = make_scratch_folder() + "/stderr";
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal: the final key wait returns at once
        // 126 marks an unusable folder, kept apart from 127 for a failed exec.
        if (chdir(folder.c_str()) != 0) _exit(126);
        // Any read of standard input sees end of file at once.
        const int input = open("/dev/null", O_RDONLY);
        dup2(input, 0);
        if (outputPath != nullptr) {
            const int output = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(output, 1);
        } else {
            dup2(pipeEnds[1], 1);
        }
        const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors, 2);
        // Only descriptor 1 may keep the pipe open. When output goes to a file, the parent's read
        // then ends as soon as it closes its own write end.
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // putenv keeps the pointer, and these strings live in the child's copy of the parent's
        // memory until execv replaces it.
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        // argv[0] is the program path, then the arguments, then the null pointer that execv
        // requires.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent.
        _exit(127);
    }
    // Closing the parent's write end lets read return 0 once the child closes its standard output.
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    // Waits only after draining, since a child that filled the pipe would otherwise block forever.
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1. Standard error is read from its file only after the
    // child has exited.
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, read_file(errorsPath)};
}

ProgramRun run_detached(const std::string& program, const std::string& folder, const std::string& argument,
                        const char* outputPath) {
    // An empty argument means no arguments at all, not one empty string.
    return run_program(program, folder, argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument},
                       {}, outputPath);
}
#endif
