// The lab's own files in a study run: reading the files the options name,
// --check's account of the study, --details' labels and --write-nests.
#include "app/lab_files.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/output_files.h"

namespace {

// Unlisted offspring alleles shown per locus before the rest are counted.
constexpr size_t SIZES_LISTED = 6;

// Reads the locus's two allele sizes from slots 2*locus and 2*locus+1, and only the first decides
// whether the locus is untyped; sizes 152 and 160 give "152/160".
std::string genotype_text(const LabIndividual& individual, size_t locus) {
    const int32_t a = individual.sizes[2 * locus], b = individual.sizes[2 * locus + 1];
    if (a == UNTYPED_SIZE) return "-";
    return std::to_string(a) + "/" + std::to_string(b);
}

// An empty list shows as "-". Longer lists stop after SIZES_LISTED sizes and count the rest, so
// eight sizes show the first six followed by " and 2 more".
std::string sizes_text(const std::vector<int32_t>& sizes) {
    if (sizes.empty()) return "-";
    std::string text;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i == SIZES_LISTED) return text + " and " + std::to_string(sizes.size() - i) + " more";
        text += (i > 0 ? " " : "") + std::to_string(sizes[i]);
    }
    return text;
}

// A function-local static, so it is built on first use and shared by provide_tables and every
// later load_named_text call.
std::vector<NamedText>& provided_tables() {
    static std::vector<NamedText> tables;
    return tables;
}

}  // namespace

// Replaces the whole list rather than adding to it, so an earlier call's tables no longer answer.
void provide_tables(std::vector<NamedText> tables) { provided_tables() = std::move(tables); }

// A provided table whose name is exactly `path` is copied out and the disk is never touched.
// Otherwise `text.name` is set before opening, so the caller has the path even when the load
// fails.
bool load_named_text(const char* path, const char* what, NamedText& text, std::string& message) {
    for (const NamedText& provided : provided_tables()) {
        if (provided.name == path) {
            text = provided;
            return true;
        }
    }
    text.name = path;
    std::ifstream stream(path, std::ios::binary);
    // A folder can open as a stream, so it is refused here too. The message names the folder case
    // when the stream did open, and the system error otherwise.
    if (!stream || std::filesystem::is_directory(path)) {
        message = std::string("cannot open the ") + what + " " + path + ": " +
                  (stream ? "it is a folder" : std::strerror(errno));
        return false;
    }
    // In large blocks: a stream buffer copied into a string stream goes a
    // character at a time, a tenth of a second for a large table in the
    // page, where each shard reads the study again.
    text.text.clear();
    std::vector<char> block(1 << 16);
    // The last block is usually short: read then reports failure, but gcount still holds its
    // bytes, so they are appended. The loop ends only when a read brings back nothing.
    while (stream.read(block.data(), static_cast<std::streamsize>(block.size())) || stream.gcount() > 0) {
        text.text.append(block.data(), static_cast<size_t>(stream.gcount()));
    }
    // bad() rather than fail(): the short final read sets failbit at end of file, which is the
    // normal way out of the loop.
    if (stream.bad()) {
        message = std::string("cannot read the ") + what + " " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// The files PLINK keeps beside a .ped (its .map) and a .bed (its .bim and
// .fam), found by the shared name; one that is not there is left for the
// reader to say so.
void load_beside(NamedText& table) {
    // The extension is lowercased before comparing, so "study.PED" also looks for "study.map". The
    // companion's name keeps everything before the last dot. A companion that cannot be loaded is
    // skipped and its message dropped.
    const std::string& path = table.name;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return;
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<const char*> companions = extension == ".ped"   ? std::vector<const char*>{".map"}
                                                : extension == ".bed" ? std::vector<const char*>{".bim", ".fam"}
                                                                      : std::vector<const char*>{};
    for (const char* companion : companions) {
        NamedText beside;
        std::string unread;
        if (load_named_text((path.substr(0, dot) + companion).c_str(), "PLINK file", beside, unread)) {
            table.beside.push_back(std::move(beside));
        }
    }
}

}  // namespace

// Loads each file the options name into one LabSources and returns false with the message at the
// first that fails. Genotype tables also bring their PLINK companions; families tables do not. The
// parsing is left to read_lab_study.
bool load_lab_study(const Options& options, LabStudy& study, std::string& message) {
    LabSources sources{};
    // -1 means no genotype table doubles as the frequency reference.
    sources.referenceTable = -1;
    for (int i = 0; i < options.genotypeCount; ++i) {
        NamedText text;
        if (!load_named_text(options.genotypes[i], "genotype table", text, message)) return false;
        load_beside(text);
        sources.genotypes.push_back(std::move(text));
    }
    for (int i = 0; i < options.familiesCount; ++i) {
        NamedText text;
        if (!load_named_text(options.families[i], "families table", text, message)) return false;
        sources.families.push_back(std::move(text));
    }
    if (options.familyColumns != nullptr) sources.familyColumns = options.familyColumns;
    if (options.candidateRole != nullptr) sources.candidateRole = options.candidateRole;
    if (options.offspringRole != nullptr) sources.offspringRole = options.offspringRole;
    if (options.frequencies != nullptr) {
        sources.frequenciesGiven = true;
        if (!load_named_text(options.frequencies, "frequency file", sources.frequencies, message)) return false;
    }
    if (options.frequenciesFrom != nullptr) {
        // One of the genotype tables serves as it was read; another table
        // is read for the reference only.
        std::error_code error;
        // A table matches by identical text or by naming the same file on disk. The error_code
        // form keeps a missing path from throwing, so it simply does not match. The first match
        // ends the search.
        for (int i = 0; i < options.genotypeCount && sources.referenceTable < 0; ++i) {
            if (std::strcmp(options.genotypes[i], options.frequenciesFrom) == 0 ||
                std::filesystem::equivalent(options.genotypes[i], options.frequenciesFrom, error)) {
                sources.referenceTable = i;
            }
        }
        // Only a reference that is none of the genotype tables is read separately and marked as
        // given.
        if (sources.referenceTable < 0) {
            sources.referenceGiven = true;
            if (!load_named_text(options.frequenciesFrom, "reference table", sources.reference, message)) return false;
        }
    }
    if (options.sampleSizesGiven) {
        sources.sampleSizesGiven = true;
        sources.firstSampleSize = options.firstSampleSize;
        sources.secondSampleSize = options.secondSampleSize;
    }
    if (options.prior != nullptr) {
        sources.priorGiven = true;
        if (!load_named_text(options.prior, "prior file", sources.prior, message)) return false;
    }
    sources.missingGiven = options.missingGiven;
    sources.missingCode = options.missingCode;
    sources.layout = static_cast<LabLayout>(options.layout);
    // A file is checked first, before any families table exists.
    sources.tablesAlone = options.check && options.familiesCount == 0;
    return read_lab_study(sources, study, message);
}

// Builds --check's plain-text account: one line per note, the frequency and sample-size sources,
// the nest count, then one row per locus and the warnings.
std::string lab_study_summary(const LabStudy& study) {
    std::string text;
    for (const std::string& note : study.notes) text += "Read " + note + "\n";
    text += "Frequencies: " +
            (study.frequenciesComputed ? "computed from " + std::to_string(study.referenceCount) +
                                             " reference individuals, " + study.frequencySource
                                       : "read from " + study.frequencySource) +
            "\n";
    text += "Sample sizes: " + std::to_string(study.firstSampleSize) + " and " +
            std::to_string(study.secondSampleSize) +
            (study.sampleSizesComputed ? " (the fewest reference individuals typed at any locus)" : "") + "\n";
    text += "Nests: " + std::to_string(study.nests.size()) +
            (study.nests.empty() ? " (no families: give --families FILE to make and check the nests)" : "") + "\n\n";
    // The name column is at least 5 wide so the "Locus" header fits. snprintf cuts any row longer
    // than the 512-byte buffer.
    size_t width = 5;
    for (const LabLocus& locus : study.loci) width = std::max(width, locus.name.size());
    char line[512];
    std::snprintf(line, sizeof line, "%-*s  Alleles  Typed      He  Offspring alleles not listed\n",
                  static_cast<int>(width), "Locus");
    text += line;
    for (const LabLocus& locus : study.loci) {
        // Expected heterozygosity from the listed frequencies: 1 - sum of p^2.
        double homozygosity = 0;
        // Summed in double. Frequencies 0.5, 0.3 and 0.2 give 0.25+0.09+0.04 = 0.38, so He is
        // 0.62.
        for (const float p : locus.frequency) homozygosity += static_cast<double>(p) * p;
        std::snprintf(line, sizeof line, "%-*s  %7zu  %5d  %6.4f  %s\n", static_cast<int>(width), locus.name.c_str(),
                      locus.sizes.size(), locus.referenceTyped, 1.0 - homozygosity,
                      sizes_text(locus.unlistedOffspringSizes).c_str());
        text += line;
    }
    // The blank line and warning block appear only when there is at least one study or locus
    // warning.
    if (!study.warnings.empty() || !study.locusWarnings.empty()) {
        text += "\n";
        for (const std::string& warning : study.warnings) text += "warning: " + warning + "\n";
        for (const std::string& warning : study.locusWarnings) text += "warning: " + warning + "\n";
    }
    return text;
}

// Offspring and candidate are indexes into study.individuals. A negative candidate index gives "-"
// at every locus, so the candidate labels always match the loci in number.
DetailLabels lab_detail_labels(const LabStudy& study, const LabNest& nest) {
    DetailLabels labels;
    for (const LabLocus& locus : study.loci) labels.loci.push_back(locus.name);
    for (const int child : nest.offspring) labels.offspring.push_back(study.individuals[static_cast<size_t>(child)].id);
    if (nest.candidate >= 0) {
        const LabIndividual& candidate = study.individuals[static_cast<size_t>(nest.candidate)];
        for (size_t l = 0; l < study.loci.size(); ++l) labels.candidate.push_back(genotype_text(candidate, l));
    } else {
        labels.candidate.assign(study.loci.size(), "-");
    }
    return labels;
}

bool write_lab_nests(const LabStudy& study, const std::string& folder, std::string& message) {
    // Static so one DataSet is reused for every nest and every call rather than allocated per
    // nest.
    static DataSet data;  // one nest at a time, as a worker holds it
    // Named as the plots are, and as unique.
    std::vector<std::string> nests;
    for (const LabNest& nest : study.nests) nests.push_back(nest.name);
    std::vector<std::string> clashes;
    // Names come from the plot naming, so each nest folder matches its plot's name and stays
    // unique when nest names collide.
    const std::vector<std::string> names = plot_file_names(nests, clashes);
    for (size_t n = 0; n < study.nests.size(); ++n) {
        const LabNest& nest = study.nests[n];
        std::vector<std::string> warnings;
        std::string refusal;
        // A nest that cannot be built is skipped without failing the whole write.
        if (!build_lab_nest(study, nest, data, warnings, refusal)) continue;  // refused in the run, with its message
        // Drops the plot file name's last four characters to make the folder name.
        const std::string nestFolder = folder + "/" + names[n].substr(0, names[n].size() - 4);
        // The first nest that cannot be written stops the loop; nests already written stay on
        // disk.
        if (!write_nest_files(data, nestFolder, message)) return false;
    }
    return true;
}
