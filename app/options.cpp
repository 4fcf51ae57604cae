// The command-line parser of study runs: long options with their value as
// the next argument or after "=", "--" ending the options, and the nests.
#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/compatibility.h"

// Turns the program's arguments into an Options record and a ParseOutcome, writing a message when
// the arguments are refused. parse_options walks argv once: plain arguments, "-" and everything
// after "--" are gathered as nests, and each other dash argument goes to take_option. take_option
// splits off the value, either after "=" or as the next argument, finds the option in
// KNOWN_OPTIONS and hands the value to that option's apply step, which checks it and stores it.
// Once every argument is read, help and version return at once; any other run must pass
// check_combinations. The nest list and the joined --sample-sizes text live in function-static
// buffers, so Options points into them and into argv, and a second parse overwrites the first
// one's nests.
const char USAGE_TEXT[] =
    "Usage: nestprop [OPTIONS] [NEST ...]\n"
    "Estimates the proportion of each nest that descends from its candidate parent.\n"
    "A NEST is a folder holding alledata.txt, genedata.txt and priordis.txt; without\n"
    "one, the files of the current folder are read, and with no arguments at all the\n"
    "program runs as it always has, waiting for a key at the end.\n"
    "\n"
    "  --seed N          seed every nest with N (0 to 4294967295) instead of the clock\n"
    "  --table FILE      write one CSV row per nest to FILE (- for standard output)\n"
    "  --posterior FILE  write prior, likelihood and posterior of every proportion as CSV\n"
    "  --plots DIR       write one SVG plot of each nest's posterior into DIR\n"
    "  --details         after each report, the loci and the offspring that they exclude\n"
    "  --jobs N          run N nests at once (1 to 64; default: the number of processors)\n"
    "  --missing CODE    a genotype with CODE (any whole number, e.g. -1) is untyped there\n"
    "  --tolerance M     an offspring excluded at M loci or fewer counts as compatible (0 to 255)\n"
    "  --quiet           print no countdown or report on standard output\n"
    "  --no-wait         never wait for a key at the end\n"
    "  --check           read and check each nest, print a summary and its warnings,\n"
    "                    and simulate nothing (exit status 0 clean, 3 warnings, 1 refused)\n"
    "  --shard K/N       run only the K-th of N blocks of the nests, each with the seed\n"
    "                    and the row it has in the whole study\n"
    "  --merge FILES...  with --table, --posterior or --plots: the shards' tables and\n"
    "                    posteriors, in any order (a glob will do), as the whole study\n"
    "                    writes them; refused when a shard is missing, given twice,\n"
    "                    of another split or of another run\n"
    "  -h, --help        show this help and end\n"
    "  --version         show the version and end\n"
    "\n"
    "The lab's own files, instead of NEST folders:\n"
    "  --genotypes FILE  a genotype table of allele sizes (repeatable): an ID, then two\n"
    "                    columns per locus or both alleles in one (124:146); tab, comma,\n"
    "                    semicolon or blank separated; one header row, GenAlEx's three,\n"
    "                    or none; 0, NA, an empty cell and the --missing code are untyped\n"
    "  --families FILE   who is whose offspring (repeatable, one table a season): with\n"
    "                    a header, its offspring, candidate and nest columns found by\n"
    "                    name (seed, chick, mother, dam, nest, brood, ...); without\n"
    "                    one, offspring, candidate, optional nest (without it, a table\n"
    "                    with ID and OffID columns gives the nests)\n"
    "  --family-columns OFFSPRING,CANDIDATE[,NEST]\n"
    "                    the families' columns to use, by name or by number\n"
    "  --candidate-role ROLE  in a table of individuals by role (brood, individual,\n"
    "                    type), each individual of ROLE is a candidate for its brood;\n"
    "                    --family-columns INDIVIDUAL,ROLE,BROOD then names its columns\n"
    "  --offspring-role ROLE  the offspring's role there, when it is not the word\n"
    "                    offspring (as 2, with --candidate-role 1)\n"
    "  --frequencies FILE  allele frequencies: two rows per locus (sizes, frequencies),\n"
    "                    CERVUS-style, or locus,allele,frequency; needs --sample-sizes\n"
    "  --sample-sizes N1 N2  the two reference sample sizes (default with computed\n"
    "                    frequencies: the fewest reference individuals typed at a locus)\n"
    "  --frequencies-from FILE  compute the frequencies from this table's individuals\n"
    "                    (default: every individual that no family names as offspring)\n"
    "  --prior FILE      101 prior weights, as in priordis.txt (default: flat)\n"
    "  --write-nests DIR write each nest's alledata.txt, genedata.txt and priordis.txt\n"
    "                    into DIR/NEST (untyped as -1 -1: run them with --missing -1)\n"
    "  --layout WHAT     what the genotype cells hold: auto (found from the file),\n"
    "                    alleles, dosage (one column a SNP: 0, 1 or 2 copies), or\n"
    "                    dart (one column a SNP: 0 and 1 the homozygotes, 2 the\n"
    "                    heterozygote, as DArT's one-row reports and hiphop code it)\n"
    "\n"
    "Planning a study: nestprop --design [OPTIONS] [NEST] simulates nests of known\n"
    "truth from NEST's alledata.txt and genedata.txt (or --frequencies with\n"
    "--sample-sizes, or --frequencies-from TABLE) and its prior (or --prior):\n"
    "  --offspring LIST  nest sizes (default 5,10,20,40)\n"
    "  --loci LIST       the first k loci, or all (default all)\n"
    "  --proportions LIST  true proportions, or prior: each drawn from the prior\n"
    "                    (default prior)\n"
    "  --replicates R    nests per setting (default 100)\n"
    "  --untyped RATE    chance that a genotype is untyped (default 0)\n"
    "  --typing-errors RATE  chance that a typed allele is another (default 0)\n"
    "  --tolerance M, --seed N, --jobs N, --quiet, --no-wait  as above\n"
    "  --table FILE      one row per setting: bias, interval width, coverage\n"
    "  --design-runs FILE  one row per replicate\n"
    "  --plots DIR       design.svg: interval width and coverage by nest size\n"
    "  --write-nests DIR each replicate's nest as the three classic files\n"
    "  --shard K/N       only the replicates r with r mod N = K mod N\n"
    "  --summarise RUNS...  the table and plot from runs files, as one run makes them;\n"
    "                    refused when a shard's runs file is missing, unless --partial\n"
    "\n"
    "Warnings about the data go to standard error, each nest's after its name.\n"
    "Exit status: 0 when every nest ran, 1 when a nest could not be read or an\n"
    "output file could not be written, 2 for a usage error (and 3 with --check\n"
    "when there are warnings but no refusal).\n";

namespace {

// Nests in one run: far more than a study has, and their pointers are all
// the parser keeps.
constexpr int MAX_NESTS = 4096;
// Must spell out MAX_NESTS, because the too-many-nests message prints this text rather than
// formatting the number.
constexpr char MAX_NESTS_TEXT[] = "4096";

// A rate: a decimal number from 0 to 1.
bool parse_rate(const char* text, double& rate) {
    // An empty text is refused here, because strtod would read nothing, leave `end` on the
    // terminator and so let "" pass as 0.
    if (*text == '\0') return false;
    // Only digits and dots get through, so signs, exponents ("1e-2"), "inf", "nan", hex and spaces
    // are all refused before strtod sees them.
    for (const char* c = text; *c != '\0'; ++c) {
        if (!((*c >= '0' && *c <= '9') || *c == '.')) return false;
    }
    char* end = nullptr;
    // A text such as "1.2.3" still stops strtod at the second dot, and a lone "." stops it at
    // once; either way `end` is not on the terminator and the check below fails.
    rate = std::strtod(text, &end);
    // For example "0.05" gives 0.05 and passes, while "1.5" parses but is refused by the range.
    return *end == '\0' && rate >= 0.0 && rate <= 1.0;
}

// A whole decimal number within [lowest, highest], digits only.
bool parse_whole(const char* text, unsigned long long lowest, unsigned long long highest, unsigned long long& value) {
    // Refused for the same reason as in parse_rate: strtoull on "" returns 0 with `end` on the
    // terminator.
    if (*text == '\0') return false;
    // Digits only: strtoull would otherwise accept a leading "-" and wrap it ("-1" becomes the
    // largest value), or skip spaces and a "+".
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    // Cleared first so that a number too large for unsigned long long, which strtoull reports only
    // through ERANGE, is caught below.
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    // For example "65" with the range 1 to 64 parses cleanly but is refused by the upper bound.
    return errno == 0 && *end == '\0' && value >= lowest && value <= highest;
}

// Two whole numbers within [lowest, highest] joined by `separator`: "48,52", "2/8".
bool parse_whole_pair(const char* text, char separator, unsigned long long lowest, unsigned long long highest,
                      unsigned long long& first, unsigned long long& second) {
    // The split is at the first separator. A second one stays in the tail, and parse_whole then
    // refuses it as a non-digit: "1/2/3" fails.
    const char* at = std::strchr(text, separator);
    char head[24];
    // The head must fit the 24-byte buffer with its terminator, so at most 23 characters come
    // before the separator; a longer head is refused rather than cut short.
    if (at == nullptr || static_cast<size_t>(at - text) >= sizeof head) return false;
    std::memcpy(head, text, static_cast<size_t>(at - text));
    head[at - text] = '\0';
    // For "2/8" the head is "2" and the tail "8". An empty head ("/8") or tail ("2/") fails in
    // parse_whole's empty check.
    return parse_whole(head, lowest, highest, first) && parse_whole(at + 1, lowest, highest, second);
}

// Roles are matched in any case, as the families reader matches them.
bool same_text_ignoring_case(const char* a, const char* b) {
    // Letters are folded with tolower on unsigned char, so the result follows the C locale in
    // force. The loop stops at the shorter text, and the final check makes "F" and "f" equal but
    // "F" and "Fe" different.
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

// `format` holds one %s, for `text`.
bool usage_error(char (&message)[OPTION_MESSAGE_CAPACITY], const char* format, const char* text) {
    // sizeof gives the full capacity because `message` is a reference to the array, so long texts
    // are cut off there. The constant false lets every caller write `return usage_error(...)`.
    std::snprintf(message, sizeof message, format, text);
    return false;
}

using Message = char[OPTION_MESSAGE_CAPACITY];

// Each option's step: stores its value in `options`, or says why not.
using Apply = bool (*)(const char* value, Options& options, Message& message);

// The index in this list is what is stored: auto 0, alleles 1, dosage 2, dart 3. lab_only_option
// treats any layout other than 0 as given, so "--layout auto" counts the same as no --layout. The
// match is case-sensitive.
bool apply_layout(const char* value, Options& options, Message& message) {
    const char* const LAYOUTS[] = {"auto", "alleles", "dosage", "dart"};
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(value, LAYOUTS[i]) != 0) continue;
        options.layout = i;
        return true;
    }
    return usage_error(message, "--layout needs auto, alleles, dosage or dart, not \"%s\"", value);
}

// design_only_option treats any replicates above 0 as given, so the accepted range starts at 1.
bool apply_replicates(const char* value, Options& options, Message& message) {
    unsigned long long number = 0;
    if (!parse_whole(value, 1, 1000000, number)) {
        return usage_error(message, "--replicates needs a whole number from 1 to 1000000, not \"%s\"", value);
    }
    options.replicates = static_cast<int>(number);
    return true;
}

// parse_rate writes straight into the field. design_only_option counts only a rate above 0 as
// given, so "--untyped 0" is accepted without --design.
bool apply_untyped(const char* value, Options& options, Message& message) {
    if (parse_rate(value, options.untypedRate)) return true;
    return usage_error(message, "--untyped needs a rate from 0 to 1 (a decimal number, as 0.05), not \"%s\"", value);
}

bool apply_typing_errors(const char* value, Options& options, Message& message) {
    if (parse_rate(value, options.typingErrorRate)) return true;
    return usage_error(message, "--typing-errors needs a rate from 0 to 1 (a decimal number, as 0.02), not \"%s\"",
                       value);
}

// Both numbers lie between 1 and 1000000, and K may not exceed N: "2/8" gives index 2 of count 8,
// while "0/8" and "9/8" are refused. check_merge_options counts a shardCount above 0 as given.
bool apply_shard(const char* value, Options& options, Message& message) {
    unsigned long long index = 0, count = 0;
    if (!parse_whole_pair(value, '/', 1, 1000000, index, count) || index > count) {
        return usage_error(message, "--shard needs K/N, K from 1 to N (as 2/8), not \"%s\"", value);
    }
    options.shardIndex = static_cast<int>(index);
    options.shardCount = static_cast<int>(count);
    return true;
}

// The whole uint32_t range is accepted, so seedGiven, and not a special seed value, is what marks
// the seed as chosen; 0 is a valid seed.
bool apply_seed(const char* value, Options& options, Message& message) {
    unsigned long long number = 0;
    if (!parse_whole(value, 0, 4294967295ull, number)) {
        return usage_error(message, "--seed needs a whole number from 0 to 4294967295, not \"%s\"", value);
    }
    options.seedGiven = true;
    options.seed = static_cast<uint32_t>(number);
    return true;
}

// The sign is handled here because parse_whole takes digits only. A negative magnitude may reach
// 2147483648, so INT32_MIN can be given: "-1" reads 1 and stores -1. A lone "-" leaves an empty
// text and is refused, as is "+5".
bool apply_missing(const char* value, Options& options, Message& message) {
    unsigned long long number = 0;
    const bool negative = value[0] == '-';
    if (!parse_whole(value + (negative ? 1 : 0), 0, negative ? 2147483648ull : 2147483647ull, number)) {
        return usage_error(message, "--missing needs a whole number from -2147483648 to 2147483647, not \"%s\"", value);
    }
    options.missingGiven = true;
    // The magnitude is negated as a long long before it is narrowed, so that 2147483648 becomes
    // -2147483648 without overflowing an int32_t.
    options.missingCode = negative ? static_cast<int32_t>(-static_cast<long long>(number)) : static_cast<int32_t>(number);
    return true;
}

// The upper bound comes from MAX_TOLERANCE, while the message spells its range out as text.
bool apply_tolerance(const char* value, Options& options, Message& message) {
    unsigned long long number = 0;
    if (!parse_whole(value, 0, MAX_TOLERANCE, number)) {
        return usage_error(message, "--tolerance needs a whole number from 0 to 255, not \"%s\"", value);
    }
    options.tolerance = static_cast<int>(number);
    return true;
}

// The bound comes from MAX_JOBS; the message states its range as text.
bool apply_jobs(const char* value, Options& options, Message& message) {
    unsigned long long number = 0;
    if (!parse_whole(value, 1, MAX_JOBS, number)) {
        return usage_error(message, "--jobs needs a whole number from 1 to 64, not \"%s\"", value);
    }
    options.jobs = static_cast<int>(number);
    return true;
}

// "N1 N2" as two arguments, or "N1,N2" in one; the parser joins them.
bool apply_sample_sizes(const char* value, Options& options, Message& message) {
    // The value always arrives as "N1,N2", either typed that way or joined by take_option from two
    // arguments. 0 is accepted for either size.
    unsigned long long first = 0, second = 0;
    if (!parse_whole_pair(value, ',', 0, 2147483647ull, first, second)) {
        return usage_error(message, "--sample-sizes needs two whole numbers from 0 to 2147483647, as \"48 52\", not \"%s\"",
                           value);
    }
    // Set apart from the sizes themselves, because sizes of 0 are allowed; check_combinations and
    // lab_only_option read this flag.
    options.sampleSizesGiven = true;
    options.firstSampleSize = static_cast<int32_t>(first);
    options.secondSampleSize = static_cast<int32_t>(second);
    return true;
}

bool apply_genotypes(const char* value, Options& options, Message& message) {
    // The option may be repeated, and tables are kept in the order given. Unlike --families, a
    // repeated name is not refused here. The message gives the cap as text.
    if (options.genotypeCount == MAX_GENOTYPE_TABLES) {
        return usage_error(message, "too many --genotypes tables: at most %s in one run", "64");
    }
    // What is stored is the argument's pointer, so the text must outlive the Options that holds
    // it.
    options.genotypes[options.genotypeCount++] = value;
    return true;
}

// Two names equal but for the case of their ASCII letters.
bool same_name_ignoring_case(const char* a, const char* b) {
    // Only A to Z are folded, so the result does not depend on the locale, and bytes above 127
    // must match exactly.
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// The number of commas is counted first. The checks below then need that count and the text's
// edges, and together they ensure two or three non-empty names.
bool apply_family_columns(const char* value, Options& options, Message& message) {
    int commas = 0;
    for (const char* c = value; *c != '\0'; ++c) commas += *c == ',';
    // Testing for commas first also keeps an empty value away from value[strlen(value) - 1], since
    // "" has no commas. "A,,B", ",A,B" and "A,B," are all refused.
    if (commas < 1 || commas > 2 || value[0] == ',' || std::strstr(value, ",,") != nullptr ||
        value[std::strlen(value) - 1] == ',') {
        return usage_error(message,
                           "--family-columns needs the offspring's and the candidate's column, and optionally the "
                           "nest's, joined by commas (as OffspringID,MotherID,Nest), not \"%s\"",
                           value);
    }
    // One column named twice would pair each offspring with itself.
    char names[3][128] = {};
    int count = 0;
    // count stays below 3 because at most two commas passed the check above, and the break ends
    // the loop at the last name.
    for (const char* from = value; count < 3; ++count) {
        const char* comma = std::strchr(from, ',');
        const size_t length = comma != nullptr ? static_cast<size_t>(comma - from) : std::strlen(from);
        // Each name is copied into its own 128-byte slot, cut to 127 characters, so the names can
        // be compared with each other.
        std::snprintf(names[count], sizeof names[count], "%.*s", static_cast<int>(length), from);
        for (int j = 0; j < count; ++j) {
            // Names are compared ignoring case, so "Nest,nest" is refused, and so are numbers such
            // as "2,2".
            if (same_name_ignoring_case(names[j], names[count])) {
                return usage_error(message,
                                   "--family-columns names the column \"%s\" twice: give each of its columns once", names[count]);
            }
        }
        if (comma == nullptr) break;
        from = comma + 1;
    }
    // The raw text is kept as given, not the split names.
    options.familyColumns = value;
    return true;
}

bool apply_families(const char* value, Options& options, Message& message) {
    if (options.familiesCount == MAX_FAMILY_TABLES) {
        return usage_error(message, "too many --families tables: at most %s in one run", "64");
    }
    // Tables are compared by exact text only, so two different spellings of the same path are not
    // caught.
    for (int i = 0; i < options.familiesCount; ++i) {
        // The same table twice would list every offspring again.
        if (std::strcmp(options.families[i], value) == 0) {
            return usage_error(message, "--families names \"%.400s\" twice: give each families table once", value);
        }
    }
    options.families[options.familiesCount++] = value;
    return true;
}

bool apply_candidate_role(const char* value, Options& options, Message& message) {
    // This is a Value option, so apply() does not refuse an empty value and the check is made
    // here.
    if (*value == '\0') return usage_error(message, "--candidate-role needs the role of the candidates, as %s", "F");
    // Unlike the file options, this one does not use the GIVEN_TWICE message, so apply() leaves
    // its text as it is.
    if (options.candidateRole != nullptr) return usage_error(message, "--candidate-role is given twice: %s", "give it once");
    options.candidateRole = value;
    return true;
}

bool apply_offspring_role(const char* value, Options& options, Message& message) {
    // Empty and repeated values are refused here, as for --candidate-role.
    if (*value == '\0') return usage_error(message, "--offspring-role needs the role of the offspring, as %s", "2");
    if (options.offspringRole != nullptr) return usage_error(message, "--offspring-role is given twice: %s", "give it once");
    options.offspringRole = value;
    return true;
}

// Also serves as a marker: apply() knows a message starting with this text came from apply_path
// and puts the option's name in front of it.
constexpr char GIVEN_TWICE[] = "is given twice, as";

// A file or folder name, or a list: stored where `field` points in
// `options`. Given twice, the last would silently win over the first (a
// second season's frequencies, say), so it is refused.
template <const char* Options::*field>
bool apply_path(const char* value, Options& options, Message& message) {
    // Each name is capped at 200 characters so that both fit in the message. For example "--prior
    // a --prior b" reports "--prior is given twice, as "a" and "b": ...".
    if (options.*field != nullptr) {
        std::snprintf(message, sizeof message, "%s \"%.200s\" and \"%.200s\": it takes one; give it once", GIVEN_TWICE,
                      options.*field, value);
        return false;
    }
    options.*field = value;
    return true;
}

// The value is ignored. take_option refuses "=value" on a flag, so flags always arrive here with
// "".
template <bool Options::*field>
bool apply_flag(const char*, Options& options, Message&) {
    options.*field = true;
    return true;
}

// Flag options take no value, while Value and Path options take one. Path options also refuse an
// empty value in apply(), even those whose value is a list (--offspring, --loci, --proportions) or
// that have their own steps (--genotypes, --families).
enum class Kind { Flag, Value, Path };

// One row of KNOWN_OPTIONS, joining a name to how its value is taken and the step that stores it.
struct OptionEntry {
    const char* name;  // without the leading "--"
    Kind kind;
    Apply apply;
};

// Every option, with the step that takes its value: one table, one lookup.
constexpr OptionEntry KNOWN_OPTIONS[] = {
    {"help", Kind::Flag, apply_flag<&Options::help>},
    {"version", Kind::Flag, apply_flag<&Options::version>},
    {"details", Kind::Flag, apply_flag<&Options::details>},
    {"quiet", Kind::Flag, apply_flag<&Options::quiet>},
    {"no-wait", Kind::Flag, apply_flag<&Options::noWait>},
    {"check", Kind::Flag, apply_flag<&Options::check>},
    {"seed", Kind::Value, apply_seed},
    {"table", Kind::Path, apply_path<&Options::table>},
    {"posterior", Kind::Path, apply_path<&Options::posterior>},
    {"plots", Kind::Path, apply_path<&Options::plots>},
    {"jobs", Kind::Value, apply_jobs},
    {"missing", Kind::Value, apply_missing},
    {"tolerance", Kind::Value, apply_tolerance},
    {"genotypes", Kind::Path, apply_genotypes},
    {"families", Kind::Path, apply_families},
    {"family-columns", Kind::Value, apply_family_columns},
    {"candidate-role", Kind::Value, apply_candidate_role},
    {"offspring-role", Kind::Value, apply_offspring_role},
    {"frequencies", Kind::Path, apply_path<&Options::frequencies>},
    {"frequencies-from", Kind::Path, apply_path<&Options::frequenciesFrom>},
    {"sample-sizes", Kind::Value, apply_sample_sizes},
    {"prior", Kind::Path, apply_path<&Options::prior>},
    {"write-nests", Kind::Path, apply_path<&Options::writeNests>},
    {"design", Kind::Flag, apply_flag<&Options::design>},
    {"summarise", Kind::Flag, apply_flag<&Options::summarise>},
    {"offspring", Kind::Path, apply_path<&Options::offspringList>},
    {"loci", Kind::Path, apply_path<&Options::lociList>},
    {"proportions", Kind::Path, apply_path<&Options::proportionsList>},
    {"replicates", Kind::Value, apply_replicates},
    {"untyped", Kind::Value, apply_untyped},
    {"typing-errors", Kind::Value, apply_typing_errors},
    {"design-runs", Kind::Path, apply_path<&Options::designRuns>},
    {"shard", Kind::Value, apply_shard},
    {"merge", Kind::Flag, apply_flag<&Options::merge>},
    {"partial", Kind::Flag, apply_flag<&Options::partial>},
    {"layout", Kind::Value, apply_layout},
};

// The name is compared by length and then by text, because `name` may go on with "=value". Only
// exact names match, so "--see" finds neither "seed" nor any other option.
const OptionEntry* find_option(const char* name, size_t length) {
    for (const OptionEntry& entry : KNOWN_OPTIONS) {
        if (std::strlen(entry.name) == length && std::strncmp(entry.name, name, length) == 0) return &entry;
    }
    return nullptr;
}

bool apply(const OptionEntry& entry, const char* value, Options& options, Message& message) {
    // Refused before the option's step runs, so "--table=" or "--prior ''" never reaches
    // apply_path.
    if (entry.kind == Kind::Path && *value == '\0') {
        return usage_error(message, "--%s needs a file or folder name, not an empty one", entry.name);
    }
    if (entry.apply(value, options, message)) return true;
    // The steps of file options do not know their option's name.
    if (std::strncmp(message, GIVEN_TWICE, std::strlen(GIVEN_TWICE)) == 0) {
        // Built in a separate buffer because snprintf may not read from the array it is writing
        // to; the whole buffer is then copied back.
        char named[OPTION_MESSAGE_CAPACITY];
        std::snprintf(named, sizeof named, "--%s %s", entry.name, message);
        std::memcpy(message, named, sizeof named);
    }
    return false;
}

// The option that argv[i] starts, with its value; `i` moves past what it
// took. False with `message` on a usage error.
bool take_option(int argc, char* const* argv, int& i, Options& options, Message& message) {
    // --sample-sizes given as two arguments, joined as "N1,N2".
    static char sampleSizes[96];
    const char* argument = argv[i];
    // A single dash followed by anything else (the caller has already taken "-" and "-h") is
    // unknown, so short options cannot be bundled.
    if (argument[1] != '-') return usage_error(message, "unknown option %s", argument);
    const char* name = argument + 2;
    // "--seed=5" gives the name "seed" and the value "5". Only the first "=" splits, so the value
    // may itself hold "=".
    const char* equals = std::strchr(name, '=');
    const OptionEntry* entry =
        find_option(name, equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name));
    if (entry == nullptr) return usage_error(message, "unknown option %s", argument);
    const char* value = "";
    if (entry->kind == Kind::Flag) {
        // For example "--quiet=1" is refused rather than read as a flag.
        if (equals != nullptr) return usage_error(message, "--%s takes no value", entry->name);
    } else if (equals != nullptr) {
        // The value after "=" may be empty. A Path option is then refused in apply(), and a number
        // in its parse step.
        value = equals + 1;
    } else if (std::strcmp(entry->name, "sample-sizes") == 0 && i + 2 < argc &&
               std::strchr(argv[i + 1], ',') == nullptr && argv[i + 2][0] >= '0' && argv[i + 2][0] <= '9') {
        // Two values, as two arguments.
        std::snprintf(sampleSizes, sizeof sampleSizes, "%.40s,%.40s", argv[i + 1], argv[i + 2]);
        // The two-argument form is used only when the next argument has no comma and the one after
        // begins with a digit. "--sample-sizes 48 52" becomes "48,52", while "--sample-sizes 48
        // nestA" takes only "48", which then fails for lack of a comma. Each part is cut to 40
        // characters, and the buffer is static, so the text stays valid after this function
        // returns.
        value = sampleSizes;
        // Both numbers are skipped here; the caller's ++i then moves past the second.
        i += 2;
    } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, so "--missing -1" reaches its step. A
        // dash argument after a valued option is never read as an option.
        value = argv[++i];
    } else {
        // Reached only when a valued option is the last argument.
        return usage_error(message, "--%s needs a value", entry->name);
    }
    return apply(*entry, value, options, message);
}

// The first option given that goes with the lab's files only, or null.
const char* lab_only_option(const Options& options) {
    // The order of the tests decides which option the message names when several are given. For
    // layout, only a value other than auto counts.
    return options.familiesCount > 0           ? "--families"
           : options.familyColumns != nullptr   ? "--family-columns"
           : options.candidateRole != nullptr   ? "--candidate-role"
           : options.offspringRole != nullptr   ? "--offspring-role"
           : options.frequencies != nullptr     ? "--frequencies"
           : options.frequenciesFrom != nullptr ? "--frequencies-from"
           : options.sampleSizesGiven           ? "--sample-sizes"
           : options.prior != nullptr           ? "--prior"
           : options.writeNests != nullptr      ? "--write-nests"
           : options.layout != 0                ? "--layout"
                                                : nullptr;
}

// The first option given that goes with the design only, or null.
const char* design_only_option(const Options& options) {
    // Numbers and rates count as given only above 0, so "--replicates" cannot be 0 and "--untyped
    // 0" passes the check.
    return options.offspringList != nullptr     ? "--offspring"
           : options.lociList != nullptr        ? "--loci"
           : options.proportionsList != nullptr ? "--proportions"
           : options.replicates > 0             ? "--replicates"
           : options.untypedRate > 0            ? "--untyped"
           : options.typingErrorRate > 0        ? "--typing-errors"
           : options.designRuns != nullptr      ? "--design-runs"
                                                : nullptr;
}

bool check_design_options(const Options& options, Message& message) {
    // The first test refuses --design together with --summarise. The rest refuse the lab's table
    // inputs and the per-nest outputs, which a design does not use.
    const char* conflict = options.design && options.summarise      ? "--summarise"
                           : options.genotypeCount > 0               ? "--genotypes"
                           : options.familiesCount > 0               ? "--families"
                           : options.familyColumns != nullptr        ? "--family-columns"
                           : options.candidateRole != nullptr        ? "--candidate-role"
                           : options.offspringRole != nullptr        ? "--offspring-role"
                           : options.check                           ? "--check"
                           : options.posterior != nullptr            ? "--posterior"
                           : options.details                         ? "--details"
                           : options.missingGiven                    ? "--missing"
                                                                     : nullptr;
    if (conflict != nullptr) {
        return usage_error(message,
                           "%s does not go with --design: a design simulates its nests from the frequencies "
                           "(--frequencies-from names a table to compute them from)",
                           conflict);
    }
    // The single NEST folder supplies the classic files that the design simulates from, so a
    // second one is named in the message.
    if (options.design && options.nestCount > 1) {
        return usage_error(message, "--design takes one NEST folder at most, not also \"%s\"", options.nests[1]);
    }
    // The runs files to summarise are the positional arguments, gathered as nests.
    if (options.summarise && options.nestCount == 0) {
        return usage_error(message, "%s needs the runs files to summarise, as written by --design-runs", "--summarise");
    }
    return true;
}

bool check_merge_options(const Options& options, Message& message) {
    // --merge is a flag: the shards' files given after it are ordinary positional arguments, which
    // is why nestCount is what the later test checks.
    const char* conflict = options.design        ? "--design"
                           : options.summarise    ? "--summarise"
                           : options.genotypeCount > 0 ? "--genotypes"
                           : options.check        ? "--check"
                           : options.shardCount > 0 ? "--shard"
                           : options.details      ? "--details"
                                                  : nullptr;
    if (conflict != nullptr) {
        return usage_error(message, "%s does not go with --merge, which only joins the shards' files", conflict);
    }
    if (options.nestCount == 0) {
        return usage_error(message, "%s needs the shards' tables or posteriors", "--merge");
    }
    // At least one output must be named, or the merge would have nothing to write.
    if (options.table == nullptr && options.posterior == nullptr && options.plots == nullptr) {
        return usage_error(message, "%s needs --table, --posterior or --plots: what to write", "--merge");
    }
    return true;
}

// Options that do not go together, once all are read.
bool check_combinations(const Options& options, Message& message) {
    const bool lab = options.genotypeCount > 0;
    const bool designing = options.design || options.summarise;
    // Checked first, and it returns at once, so under --merge none of the checks below run.
    if (options.merge) return check_merge_options(options, message);
    if (!designing && design_only_option(options) != nullptr) {
        return usage_error(message, "%s goes with --design, the study design", design_only_option(options));
    }
    if (designing && !check_design_options(options, message)) return false;
    // Outside a design, lab-only options need --genotypes. Inside one, --frequencies, --prior,
    // --write-nests and --layout are allowed, and check_design_options has already refused the
    // families options.
    if (!lab && !designing && lab_only_option(options) != nullptr) {
        return usage_error(message, "%s goes with --genotypes FILE, the lab's genotype table", lab_only_option(options));
    }
    const char* familiesOnly = options.familyColumns != nullptr   ? "--family-columns"
                               : options.candidateRole != nullptr ? "--candidate-role"
                               : options.offspringRole != nullptr ? "--offspring-role"
                                                                  : nullptr;
    // The role and column options only shape how a families table is read, so they need at least
    // one.
    if (familiesOnly != nullptr && options.familiesCount == 0) {
        return usage_error(message, "%s goes with --families FILE, the families table", familiesOnly);
    }
    if (options.offspringRole != nullptr && options.candidateRole == nullptr) {
        return usage_error(message, "%s goes with --candidate-role: the roles of both are named", "--offspring-role");
    }
    // candidateRole cannot be null here, since the test above refused --offspring-role without it.
    // The roles are compared ignoring case, so "F" and "f" clash.
    if (options.offspringRole != nullptr && same_text_ignoring_case(options.offspringRole, options.candidateRole)) {
        return usage_error(message,
                           "--candidate-role and --offspring-role both name the role \"%s\": give the candidates' "
                           "code and the offspring's code, which differ",
                           options.candidateRole);
    }
    if (options.partial && !options.summarise) {
        return usage_error(message, "%s goes with --summarise: it summarises the shards given when some are missing",
                           "--partial");
    }
    // With --genotypes the nests are built from the tables, so any positional argument is refused,
    // and the first one is named in the message.
    if (lab && options.nestCount > 0) {
        return usage_error(message, "the nests come from --genotypes and --families: no NEST folder \"%s\" with them",
                           options.nests[0]);
    }
    // --summarise is exempt because it simulates nothing from the frequencies.
    if (options.frequencies != nullptr && !options.sampleSizesGiven && !options.summarise) {
        return usage_error(message, "%s needs --sample-sizes N1 N2: the numbers of individuals behind the frequencies",
                           "--frequencies");
    }
    if (options.frequencies != nullptr && options.frequenciesFrom != nullptr) {
        return usage_error(message,
                           "%s: the frequencies are either read (--frequencies) or computed (--frequencies-from), "
                           "not both",
                           "--frequencies-from");
    }
    // Only the exact text "-" counts as standard output. One table on "-" and the posterior in a
    // file is accepted.
    if (options.table != nullptr && options.posterior != nullptr && std::strcmp(options.table, "-") == 0 &&
        std::strcmp(options.posterior, "-") == 0) {
        return usage_error(message, "%s: --table and --posterior both name standard output; give one of them a file",
                           "-");
    }
    // --check only reads and checks the nests, so it has nothing to write to these outputs.
    if (options.check && (options.table != nullptr || options.posterior != nullptr || options.plots != nullptr)) {
        return usage_error(message, "%s simulates nothing: it takes no --table, --posterior or --plots", "--check");
    }
    return true;
}

}  // namespace

ParseOutcome parse_options(int argc, char* const* argv, Options& options, char (&message)[OPTION_MESSAGE_CAPACITY]) {
    // Reset first, so that nothing from an earlier parse carries into the checks.
    options = Options{};
    // Left empty unless a step writes a reason, so a Help, Version or Run outcome comes with an
    // empty message.
    message[0] = '\0';
    // The nests are the arguments left once the options are taken out; they
    // are gathered at the front of a copy-free view by index.
    static char* nests[MAX_NESTS];
    // The nests are counted here and stored in Options only after the loop, so the steps during
    // the loop still see nestCount at its reset value.
    int nestCount = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        // "-" counts as a nest, and once "--" is seen every argument does, even "--" again or
        // "-h".
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            // The cap matches the static array's size: the 4097th nest ends the parse.
            if (nestCount == static_cast<int>(sizeof nests / sizeof nests[0])) {
                usage_error(message, "too many nests: at most %s in one run", MAX_NESTS_TEXT);
                return ParseOutcome::UsageError;
            }
            nests[nestCount++] = argument;
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "-h") == 0) {
            // Only the short form is handled here; "--help" goes through the table like any other
            // option.
            options.help = true;
        } else if (!take_option(argc, argv, i, options, message)) {
            return ParseOutcome::UsageError;
        }
    }
    options.nests = nests;
    options.nestCount = nestCount;
    // Help and version come before the combination checks, so "--help --merge" still shows the
    // help. A usage error met earlier in the loop wins, though: "--help --bogus" is a usage error.
    // Help wins over version.
    if (options.help) return ParseOutcome::Help;
    if (options.version) return ParseOutcome::Version;
    return check_combinations(options, message) ? ParseOutcome::Run : ParseOutcome::UsageError;
}
