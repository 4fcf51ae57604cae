// Writing output files whole or not at all, and CSV fields.
#include "app/output_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "app/console.h"
#include "app/report.h"

// Fills every field of `file` first, so that commit_output and abandon_output see a consistent
// state even after a failed open. Standard output is neither opened nor replaced: the stream is
// the program's own and `temporary` stays empty.
bool open_output(const std::string& path, OutputFile& file, std::string& error) {
    file.path = path;
    file.stream = nullptr;
    file.inPlace = false;
    file.temporary.clear();
    if (path == "-") {
        file.stream = program_output();
        return true;
    }
    // Errors are not reported here: a path that does not exist yet gives a not-found status,
    // exists() is false, and the path is written through a temporary.
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(path, ignored);
    std::string target = path;
    // status() follows links, so a link to a device or FIFO also takes this branch.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        // A device, a FIFO or a link to one: a rename would put a regular
        // file in its place (/dev/stdout, as root). Written in place.
        file.inPlace = true;
        file.stream = std::fopen(path.c_str(), "wb");
        if (file.stream == nullptr) {
            error = std::strerror(errno);
            return false;
        }
        return true;
    }
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored))) {
        // A link to a regular file: the file is replaced and the link kept.
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ignored);
        // weakly_canonical gives the link's final target. If it fails, the path is empty, `target`
        // stays the link itself, and the rename would then replace the link.
        if (!resolved.empty()) target = resolved.string();
    }
    file.path = target;
    // The value of process_id() in the name keeps two runs that write the same target from sharing
    // one temporary. For "out.csv" and 4242 it is "out.csv.4242.part", beside its target.
    file.temporary = target + "." + std::to_string(process_id()) + ".part";
    file.stream = std::fopen(file.temporary.c_str(), "wb");
    if (file.stream == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // The temporary is registered only once it exists. Each later path that deletes or renames it
    // calls keep_when_interrupted.
    remove_if_interrupted(file.temporary.c_str());
    return true;
}

bool commit_output(OutputFile& file, std::string& error) {
    // Standard output is flushed but never closed, so the program can go on writing to it.
    if (file.stream == program_output()) {
        const bool written = std::fflush(program_output()) == 0 && std::ferror(program_output()) == 0;
        if (!written) error = std::strerror(errno);
        return written;
    }
    // The error indicator is read before fclose, which would discard it. errno is saved because
    // fclose may overwrite it: a write failure reports the saved errno, otherwise the close's.
    const bool written = std::ferror(file.stream) == 0;
    const int saved = errno;
    const bool closed = std::fclose(file.stream) == 0;
    file.stream = nullptr;
    if (file.inPlace) {
        if (!written || !closed) error = std::strerror(written ? errno : saved);
        return written && closed;
    }
    // On any failure the partial temporary is deleted, so the target keeps its old contents, or
    // stays absent.
    if (!written || !closed) {
        error = std::strerror(written ? errno : saved);
        std::remove(file.temporary.c_str());
        keep_when_interrupted(file.temporary.c_str());
        return false;
    }
    // replace_file puts the complete file over the target only after everything has been written
    // and closed.
    const bool renamed = replace_file(file.temporary.c_str(), file.path.c_str());
    if (!renamed) {
        error = std::strerror(errno);
        std::remove(file.temporary.c_str());
    }
    keep_when_interrupted(file.temporary.c_str());
    return renamed;
}

void abandon_output(OutputFile& file) {
    // Does nothing for an unopened file or for standard output. A device written in place is only
    // closed, since it has no temporary.
    if (file.stream == nullptr || file.stream == program_output()) return;
    std::fclose(file.stream);
    file.stream = nullptr;
    if (file.inPlace) return;
    std::remove(file.temporary.c_str());
    keep_when_interrupted(file.temporary.c_str());
}

// Example: a"b becomes "a""b", a,b becomes "a,b", and plain text is returned unchanged.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Each pass tries the four prefixes once, so the outer loop repeats until none matches.
// "../../site:1/" loses one "../" in each of two passes and then its trailing slash, and becomes
// "site_1.svg".
std::string plot_file_name(const std::string& nest) {
    std::string name = nest;
    // Leading "./" and "../" parts say where the nest is, not what it is;
    // trailing separators say nothing.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* lead : {"./", ".\\", "../", "..\\"}) {
            const size_t length = std::strlen(lead);
            if (name.compare(0, length, lead) == 0) {
                name.erase(0, length);
                stripped = true;
            }
        }
    }
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    if (name.empty() || name == "." || name == "..") return "nest.svg";
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == ':') c = '_';
    }
    // Never a hidden file.
    for (size_t i = 0; i < name.size() && name[i] == '.'; ++i) name[i] = '_';
    // Leading dots become underscores: ".hidden" gives "_hidden.svg".
    return name + ".svg";
}

// The first nest to claim a name keeps it. A later one gets -2, -3 and so on, skipping any suffix
// already taken. Nests "a/b" and "a:b" both want "a_b.svg", so the second gets "a_b-2.svg" and a
// warning.
std::vector<std::string> plot_file_names(const std::vector<std::string>& nests, std::vector<std::string>& warnings) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& nest : nests) {
        const std::string wanted = plot_file_name(nest);
        std::string name = wanted;
        // plot_file_name always ends in ".svg", so dropping four characters leaves the stem.
        const std::string stem = wanted.substr(0, wanted.size() - 4);
        for (int copy = 2; !taken.insert(name).second; ++copy) name = stem + "-" + std::to_string(copy) + ".svg";
        if (name != wanted) {
            warnings.push_back(nest + ": its plot would be " + wanted + " as another nest's is, so it is " + name);
        }
        names.push_back(name);
    }
    return names;
}

bool write_whole_file(const std::string& path, const std::string& text, std::string& error) {
    OutputFile file;
    if (!open_output(path, file, error)) return false;
    // A failed fwrite sets the stream's error indicator, which commit_output reads.
    std::fwrite(text.data(), 1, text.size(), file.stream);
    return commit_output(file, error);
}

namespace {

bool write_text(const std::string& path, const std::string& text, std::string& message) {
    std::string reason;
    if (write_whole_file(path, text, reason)) return true;
    message = "cannot write " + path + ": " + reason;
    return false;
}

}  // namespace

bool write_nest_files(const DataSet& data, const std::string& folder, std::string& message) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // An error from create_directories is tolerated when the folder is a directory anyway.
    if (error && !std::filesystem::is_directory(folder)) {
        message = "cannot make the folder " + folder + ": " + error.message();
        return false;
    }
    // Frequencies and weights in their shortest exact form, so that the
    // files read back to the very same singles.
    std::string alleles = std::to_string(data.alleles.locusCount) + "\n";
    // alledata.txt holds the locus count, then one line per locus: its allele count followed by
    // that many frequencies.
    for (int l = 0; l < data.alleles.locusCount; ++l) {
        alleles += std::to_string(data.alleles.alleleCount[l]);
        for (int a = 0; a < data.alleles.alleleCount[l]; ++a) alleles += " " + shortest_text(data.alleles.frequency[l][a]);
        alleles += "\n";
    }
    // genedata.txt holds a header of the two sample sizes and the offspring count, then the
    // parent's row and one row per offspring. Loci are separated by two spaces and a locus's two
    // alleles by one, as "12 15  3 3" for two loci.
    std::string genotypes = std::to_string(data.firstSampleSize) + " " + std::to_string(data.secondSampleSize) + " " +
                            std::to_string(data.offspringCount) + "\n";
    const auto row = [&data](const Genotype* genotype) {
        std::string text;
        for (int l = 0; l < data.alleles.locusCount; ++l) {
            text += (l > 0 ? "  " : "") + std::to_string(genotype[l].first) + " " + std::to_string(genotype[l].second);
        }
        return text + "\n";
    };
    genotypes += row(data.parent.data());
    for (int i = 0; i < data.offspringCount; ++i) genotypes += row(data.offspring[i]);
    std::string prior;
    // priordis.txt holds one weight per line.
    for (const float weight : data.prior.weight) prior += shortest_text(weight) + "\n";
    // The && stops at the first file that fails, leaving any earlier file written and later ones
    // untouched; `message` then names the failing path.
    return write_text(folder + "/alledata.txt", alleles, message) &&
           write_text(folder + "/genedata.txt", genotypes, message) &&
           write_text(folder + "/priordis.txt", prior, message);
}
