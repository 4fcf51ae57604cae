// What a shard's files say of it, and the fingerprint of a run.
#include "app/shards.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/lab_files.h"
#include "app/report.h"

// Header cells for the four values shard_cells appends, in the same order: shard index, shard
// count, the total of items and the inputs fingerprint.
const char STUDY_SHARD_COLUMNS[] = ",shard,shards,study_nests,inputs";
const char DESIGN_SHARD_COLUMNS[] = ",shard,shards,design_replicates,inputs";

namespace {

// Shards listed by name in a refusal before the rest are counted.
constexpr size_t SHARDS_LISTED = 10;

// 64-bit FNV-1a: the same bytes give the same fingerprint on every
// platform the program is built for (std::hash differs between libraries
// and is 32 bits wide in WebAssembly). It guards against mistakes, not
// against forgery.
struct Fingerprint {
    // The FNV-1a offset basis; each byte is XORed in and the state multiplied by the FNV prime,
    // wrapping modulo 2^64.
    uint64_t state = 14695981039346656037ULL;
    void add(const std::string& bytes) {
        for (const unsigned char byte : bytes) {
            state ^= byte;
            state *= 1099511628211ULL;
        }
        // The length ends each item, so "ab"+"c" is not "a"+"bc".
        const std::string length = "\n" + std::to_string(bytes.size()) + "\n";
        for (const unsigned char byte : length) {
            state ^= byte;
            state *= 1099511628211ULL;
        }
    }
    // A name and its value go in as two items; a null value is hashed as "(none)", so an option
    // that was not given differs from one given as empty.
    void add(const char* name, const char* value) {
        add(name);
        add(value != nullptr ? value : "(none)");
    }
    // The file's contents are hashed, not its path, so the same data under another path gives the
    // same fingerprint and edited contents a different one.
    void add_file(const char* role, const char* path) {
        if (path == nullptr) return add(role, nullptr);
        NamedText text;
        std::string unread;
        // A file that cannot be read is refused by the run itself; here it
        // counts as its name.
        add(role, load_named_text(path, role, text, unread) ? text.text.c_str() : path);
    }
};

}  // namespace

// Every option that shapes the results is added in a fixed order, then each input file's contents,
// so reordering these calls changes every fingerprint. The result is 16 lowercase hex digits, the
// form parse_shard_mark accepts as inputs.
std::string run_fingerprint(const Options& options, uint32_t seed, const std::vector<std::string>& otherFiles) {
    Fingerprint print;
    print.add("seed", std::to_string(seed).c_str());
    print.add("check", options.check ? "1" : "0");
    print.add("missing", options.missingGiven ? std::to_string(options.missingCode).c_str() : nullptr);
    print.add("tolerance", std::to_string(options.tolerance).c_str());
    print.add("family columns", options.familyColumns);
    print.add("candidate role", options.candidateRole);
    print.add("offspring role", options.offspringRole);
    print.add("sample sizes", options.sampleSizesGiven ? (std::to_string(options.firstSampleSize) + " " +
                                                          std::to_string(options.secondSampleSize)).c_str()
                                                       : nullptr);
    print.add("layout", std::to_string(options.layout).c_str());
    print.add("offspring", options.offspringList);
    print.add("loci", options.lociList);
    print.add("proportions", options.proportionsList);
    print.add("replicates", std::to_string(options.replicates).c_str());
    // Rates go in as their shortest round-trip text, so two different float values never give the
    // same bytes.
    print.add("untyped", shortest_text(options.untypedRate).c_str());
    print.add("typing errors", shortest_text(options.typingErrorRate).c_str());
    for (int i = 0; i < options.genotypeCount; ++i) print.add_file("genotypes", options.genotypes[i]);
    for (int i = 0; i < options.familiesCount; ++i) print.add_file("families", options.families[i]);
    print.add_file("frequencies", options.frequencies);
    print.add_file("reference", options.frequenciesFrom);
    print.add_file("prior", options.prior);
    for (int i = 0; i < options.nestCount; ++i) print.add("nest", options.nests[i]);
    for (const std::string& file : otherFiles) print.add_file("nest file", file.c_str());
    // Sixteen hex digits and the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, print.state);
    return text;
}

// Starts with a comma, so the cells follow a row's own cells in the order of the shard column
// headers.
std::string shard_cells(const ShardMark& mark) {
    return "," + std::to_string(mark.index) + "," + std::to_string(mark.count) + "," + std::to_string(mark.total) + "," +
           mark.inputs;
}

bool parse_shard_mark(const std::string& index, const std::string& count, const std::string& total,
                      const std::string& inputs, ShardMark& mark) {
    // Only 1 to 9 decimal digits pass, so no sign, space or value beyond an int reaches strtol;
    // leading zeros are accepted.
    const auto whole = [](const std::string& text, long& value) {
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::strtol(text.c_str(), nullptr, 10);
        return true;
    };
    long k = 0, n = 0, t = 0;
    // The index must lie in 1..count, so a count of 0 always fails; the total may be 0.
    if (!whole(index, k) || !whole(count, n) || !whole(total, t) || k < 1 || k > n) return false;
    if (inputs.size() != 16 || inputs.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    mark.index = static_cast<int>(k);
    mark.count = static_cast<int>(n);
    mark.total = t;
    mark.inputs = inputs;
    return true;
}

// Starts of consecutive shards split the total as evenly as integer division allows: 10 items in 3
// shards start at 0, 3 and 6, and shard_first(10, 4, 3) is 10.
long shard_first(long total, int index, int count) { return total * (index - 1) / count; }

std::string shard_name(int index, int count) { return std::to_string(index) + "/" + std::to_string(count); }

std::string shard_name(const ShardMark& mark) { return shard_name(mark.index, mark.count); }

// Shards 1..count that are needed and absent are named "k/count", ten at most, and the rest
// counted: 12 absent gives ten names then " and 2 more". Both vectors are indexed from 1 and need
// count + 1 entries; none absent gives "".
std::string missing_shards(const std::vector<bool>& present, int count, const std::vector<bool>& needed) {
    std::string text;
    size_t listed = 0, more = 0;
    for (int k = 1; k <= count; ++k) {
        if (present[static_cast<size_t>(k)] || !needed[static_cast<size_t>(k)]) continue;
        if (listed == SHARDS_LISTED) {
            ++more;
            continue;
        }
        text += (listed++ > 0 ? ", " : "") + shard_name(k, count);
    }
    if (more > 0) text += " and " + std::to_string(more) + " more";
    return text;
}
