// The command-line parser of study runs: long options with their value as
// the next argument or after "=", "--" ending the options, and the nests.
#include "app/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/compatibility.h"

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
    "  -h, --help        show this help and end\n"
    "  --version         show the version and end\n"
    "\n"
    "The lab's own files, instead of NEST folders:\n"
    "  --genotypes FILE  a genotype table of allele sizes (repeatable): an ID, then two\n"
    "                    columns per locus or both alleles in one (124:146); tab, comma,\n"
    "                    semicolon or blank separated; one header row, GenAlEx's three,\n"
    "                    or none; 0, NA, an empty cell and the --missing code are untyped\n"
    "  --families FILE   rows of offspring ID, candidate ID and an optional nest name\n"
    "                    (without it, a table with ID and OffID columns gives the nests)\n"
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
    "                    alleles, or dosage (one column a SNP: 0, 1 or 2 copies)\n"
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
    "  --summarise RUNS...  the table and plot from runs files, as one run makes them\n"
    "\n"
    "Warnings about the data go to standard error, each nest's after its name.\n"
    "Exit status: 0 when every nest ran, 1 when a nest could not be read or an\n"
    "output file could not be written, 2 for a usage error (and 3 with --check\n"
    "when there are warnings but no refusal).\n";

namespace {

// Nests in one run: far more than a study has, and their pointers are all
// the parser keeps.
constexpr int MAX_NESTS = 4096;
constexpr char MAX_NESTS_TEXT[] = "4096";

enum class Kind { Flag, Value };

struct OptionEntry {
    const char* name;  // without the leading "--"
    Kind kind;
};

constexpr OptionEntry KNOWN_OPTIONS[] = {
    {"help", Kind::Flag},     {"version", Kind::Flag},  {"details", Kind::Flag}, {"quiet", Kind::Flag},
    {"no-wait", Kind::Flag},  {"check", Kind::Flag},    {"seed", Kind::Value},    {"table", Kind::Value},  {"posterior", Kind::Value},
    {"plots", Kind::Value},   {"jobs", Kind::Value},    {"missing", Kind::Value}, {"tolerance", Kind::Value},
    {"genotypes", Kind::Value}, {"families", Kind::Value}, {"frequencies", Kind::Value},
    {"frequencies-from", Kind::Value}, {"sample-sizes", Kind::Value}, {"prior", Kind::Value},
    {"write-nests", Kind::Value},
    {"design", Kind::Flag},     {"summarise", Kind::Flag},    {"offspring", Kind::Value},
    {"loci", Kind::Value},      {"proportions", Kind::Value}, {"replicates", Kind::Value},
    {"untyped", Kind::Value},   {"typing-errors", Kind::Value}, {"design-runs", Kind::Value},
    {"shard", Kind::Value},     {"layout", Kind::Value},
};

// A rate: a decimal number from 0 to 1.
bool parse_rate(const char* text, double& rate) {
    if (*text == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (!((*c >= '0' && *c <= '9') || *c == '.')) return false;
    }
    char* end = nullptr;
    rate = std::strtod(text, &end);
    return *end == '\0' && rate >= 0.0 && rate <= 1.0;
}

// A whole decimal number within [lowest, highest], digits only.
bool parse_whole(const char* text, unsigned long long lowest, unsigned long long highest, unsigned long long& value) {
    if (*text == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= lowest && value <= highest;
}

// Two whole numbers within [lowest, highest] joined by `separator`: "48,52", "2/8".
bool parse_whole_pair(const char* text, char separator, unsigned long long lowest, unsigned long long highest,
                      unsigned long long& first, unsigned long long& second) {
    const char* at = std::strchr(text, separator);
    char head[24];
    if (at == nullptr || static_cast<size_t>(at - text) >= sizeof head) return false;
    std::memcpy(head, text, static_cast<size_t>(at - text));
    head[at - text] = '\0';
    return parse_whole(head, lowest, highest, first) && parse_whole(at + 1, lowest, highest, second);
}

// `format` holds one %s, for `text`.
bool usage_error(char (&message)[OPTION_MESSAGE_CAPACITY], const char* format, const char* text) {
    std::snprintf(message, sizeof message, format, text);
    return false;
}

bool apply(const char* name, const char* value, Options& options, char (&message)[OPTION_MESSAGE_CAPACITY]) {
    unsigned long long number = 0;
    if (std::strcmp(name, "help") == 0) {
        options.help = true;
    } else if (std::strcmp(name, "version") == 0) {
        options.version = true;
    } else if (std::strcmp(name, "details") == 0) {
        options.details = true;
    } else if (std::strcmp(name, "quiet") == 0) {
        options.quiet = true;
    } else if (std::strcmp(name, "no-wait") == 0) {
        options.noWait = true;
    } else if (std::strcmp(name, "check") == 0) {
        options.check = true;
    } else if (std::strcmp(name, "layout") == 0) {
        if (std::strcmp(value, "auto") == 0) {
            options.layout = 0;
        } else if (std::strcmp(value, "alleles") == 0) {
            options.layout = 1;
        } else if (std::strcmp(value, "dosage") == 0) {
            options.layout = 2;
        } else {
            return usage_error(message, "--layout needs auto, alleles or dosage, not \"%s\"", value);
        }
    } else if (std::strcmp(name, "design") == 0) {
        options.design = true;
    } else if (std::strcmp(name, "summarise") == 0) {
        options.summarise = true;
    } else if (std::strcmp(name, "replicates") == 0) {
        if (!parse_whole(value, 1, 1000000, number)) {
            return usage_error(message, "--replicates needs a whole number from 1 to 1000000, not \"%s\"", value);
        }
        options.replicates = static_cast<int>(number);
    } else if (std::strcmp(name, "untyped") == 0 || std::strcmp(name, "typing-errors") == 0) {
        const bool untyped = std::strcmp(name, "untyped") == 0;
        double rate = 0;
        if (!parse_rate(value, rate)) {
            return usage_error(message,
                               untyped ? "--untyped needs a rate from 0 to 1 (a decimal number, as 0.05), not \"%s\""
                                       : "--typing-errors needs a rate from 0 to 1 (a decimal number, as 0.02), not "
                                         "\"%s\"",
                               value);
        }
        (untyped ? options.untypedRate : options.typingErrorRate) = rate;
    } else if (std::strcmp(name, "shard") == 0) {
        unsigned long long count = 0;
        if (!parse_whole_pair(value, '/', 1, 1000000, number, count) || number > count) {
            return usage_error(message, "--shard needs K/N, K from 1 to N (as 2/8), not \"%s\"", value);
        }
        options.shardIndex = static_cast<int>(number);
        options.shardCount = static_cast<int>(count);
    } else if (std::strcmp(name, "seed") == 0) {
        if (!parse_whole(value, 0, 4294967295ull, number)) {
            return usage_error(message, "--seed needs a whole number from 0 to 4294967295, not \"%s\"", value);
        }
        options.seedGiven = true;
        options.seed = static_cast<uint32_t>(number);
    } else if (std::strcmp(name, "missing") == 0) {
        const bool negative = value[0] == '-';
        if (!parse_whole(value + (negative ? 1 : 0), 0, negative ? 2147483648ull : 2147483647ull, number)) {
            return usage_error(message, "--missing needs a whole number from -2147483648 to 2147483647, not \"%s\"",
                               value);
        }
        options.missingGiven = true;
        options.missingCode = negative ? static_cast<int32_t>(-static_cast<long long>(number))
                                       : static_cast<int32_t>(number);
    } else if (std::strcmp(name, "tolerance") == 0) {
        if (!parse_whole(value, 0, MAX_TOLERANCE, number)) {
            return usage_error(message, "--tolerance needs a whole number from 0 to 255, not \"%s\"", value);
        }
        options.tolerance = static_cast<int>(number);
    } else if (std::strcmp(name, "jobs") == 0) {
        if (!parse_whole(value, 1, MAX_JOBS, number)) {
            return usage_error(message, "--jobs needs a whole number from 1 to 64, not \"%s\"", value);
        }
        options.jobs = static_cast<int>(number);
    } else if (std::strcmp(name, "sample-sizes") == 0) {
        // "N1 N2" as two arguments, or "N1,N2" in one; the caller joins them.
        unsigned long long second = 0;
        if (!parse_whole_pair(value, ',', 0, 2147483647ull, number, second)) {
            return usage_error(message, "--sample-sizes needs two whole numbers from 0 to 2147483647, as \"48 52\", not \"%s\"",
                               value);
        }
        options.sampleSizesGiven = true;
        options.firstSampleSize = static_cast<int32_t>(number);
        options.secondSampleSize = static_cast<int32_t>(second);
    } else if (*value == '\0') {
        return usage_error(message, "--%s needs a file or folder name, not an empty one", name);
    } else if (std::strcmp(name, "table") == 0) {
        options.table = value;
    } else if (std::strcmp(name, "posterior") == 0) {
        options.posterior = value;
    } else if (std::strcmp(name, "genotypes") == 0) {
        if (options.genotypeCount == MAX_GENOTYPE_TABLES) {
            return usage_error(message, "too many --genotypes tables: at most %s in one run", "64");
        }
        options.genotypes[options.genotypeCount++] = value;
    } else if (std::strcmp(name, "families") == 0) {
        options.families = value;
    } else if (std::strcmp(name, "frequencies") == 0) {
        options.frequencies = value;
    } else if (std::strcmp(name, "frequencies-from") == 0) {
        options.frequenciesFrom = value;
    } else if (std::strcmp(name, "prior") == 0) {
        options.prior = value;
    } else if (std::strcmp(name, "write-nests") == 0) {
        options.writeNests = value;
    } else if (std::strcmp(name, "offspring") == 0) {
        options.offspringList = value;
    } else if (std::strcmp(name, "loci") == 0) {
        options.lociList = value;
    } else if (std::strcmp(name, "proportions") == 0) {
        options.proportionsList = value;
    } else if (std::strcmp(name, "design-runs") == 0) {
        options.designRuns = value;
    } else {
        options.plots = value;
    }
    return true;
}

}  // namespace

ParseOutcome parse_options(int argc, char* const* argv, Options& options, char (&message)[OPTION_MESSAGE_CAPACITY]) {
    options = Options{};
    message[0] = '\0';
    // The nests are the arguments left once the options are taken out; they
    // are gathered at the front of a copy-free view by index.
    static char* nests[MAX_NESTS];
    // --sample-sizes given as two arguments, joined as "N1,N2".
    static char sampleSizes[96];
    int nestCount = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            if (nestCount == static_cast<int>(sizeof nests / sizeof nests[0])) {
                usage_error(message, "too many nests: at most %s in one run", MAX_NESTS_TEXT);
                return ParseOutcome::UsageError;
            }
            nests[nestCount++] = argument;
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (std::strcmp(argument, "-h") == 0) {
            options.help = true;
            continue;
        }
        if (argument[1] != '-') {
            usage_error(message, "unknown option %s", argument);
            return ParseOutcome::UsageError;
        }
        const char* name = argument + 2;
        const char* equals = std::strchr(name, '=');
        const size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
        const OptionEntry* entry = nullptr;
        for (const OptionEntry& candidate : KNOWN_OPTIONS) {
            if (std::strlen(candidate.name) == nameLength && std::strncmp(candidate.name, name, nameLength) == 0) {
                entry = &candidate;
            }
        }
        if (entry == nullptr) {
            usage_error(message, "unknown option %s", argument);
            return ParseOutcome::UsageError;
        }
        const char* value = "";
        if (entry->kind == Kind::Flag) {
            if (equals != nullptr) {
                usage_error(message, "--%s takes no value", entry->name);
                return ParseOutcome::UsageError;
            }
        } else if (equals != nullptr) {
            value = equals + 1;
        } else if (std::strcmp(entry->name, "sample-sizes") == 0 && i + 2 < argc &&
                   std::strchr(argv[i + 1], ',') == nullptr && argv[i + 2][0] >= '0' && argv[i + 2][0] <= '9') {
            // Two values, as two arguments.
            std::snprintf(sampleSizes, sizeof sampleSizes, "%.40s,%.40s", argv[i + 1], argv[i + 2]);
            value = sampleSizes;
            i += 2;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            usage_error(message, "--%s needs a value", entry->name);
            return ParseOutcome::UsageError;
        }
        if (!apply(entry->name, value, options, message)) return ParseOutcome::UsageError;
    }
    options.nests = nests;
    options.nestCount = nestCount;
    if (options.help) return ParseOutcome::Help;
    if (options.version) return ParseOutcome::Version;
    const bool lab = options.genotypeCount > 0;
    const char* labOnly = options.families != nullptr           ? "--families"
                          : options.frequencies != nullptr      ? "--frequencies"
                          : options.frequenciesFrom != nullptr  ? "--frequencies-from"
                          : options.sampleSizesGiven            ? "--sample-sizes"
                          : options.prior != nullptr            ? "--prior"
                          : options.writeNests != nullptr       ? "--write-nests"
                          : options.layout != 0                 ? "--layout"
                                                                : nullptr;
    const bool designing = options.design || options.summarise;
    const char* designOnly = options.offspringList != nullptr     ? "--offspring"
                             : options.lociList != nullptr        ? "--loci"
                             : options.proportionsList != nullptr ? "--proportions"
                             : options.replicates > 0             ? "--replicates"
                             : options.untypedRate > 0            ? "--untyped"
                             : options.typingErrorRate > 0        ? "--typing-errors"
                             : options.designRuns != nullptr      ? "--design-runs"
                             : options.shardCount > 0             ? "--shard"
                                                                  : nullptr;
    if (!designing && designOnly != nullptr) {
        usage_error(message, "%s goes with --design, the study design", designOnly);
        return ParseOutcome::UsageError;
    }
    if (designing) {
        const char* conflict = options.design && options.summarise ? "--summarise"
                               : lab                               ? "--genotypes"
                               : options.families != nullptr       ? "--families"
                               : options.check                     ? "--check"
                               : options.posterior != nullptr      ? "--posterior"
                               : options.details                   ? "--details"
                               : options.missingGiven              ? "--missing"
                                                                   : nullptr;
        if (conflict != nullptr) {
            usage_error(message,
                        "%s does not go with --design: a design simulates its nests from the frequencies "
                        "(--frequencies-from names a table to compute them from)",
                        conflict);
            return ParseOutcome::UsageError;
        }
        if (options.design && nestCount > 1) {
            usage_error(message, "--design takes one NEST folder at most, not also \"%s\"", nests[1]);
            return ParseOutcome::UsageError;
        }
        if (options.summarise && nestCount == 0) {
            usage_error(message, "%s needs the runs files to summarise, as written by --design-runs", "--summarise");
            return ParseOutcome::UsageError;
        }
    }
    if (!lab && !designing && labOnly != nullptr) {
        usage_error(message, "%s goes with --genotypes FILE, the lab's genotype table", labOnly);
        return ParseOutcome::UsageError;
    }
    if (lab && nestCount > 0) {
        usage_error(message, "the nests come from --genotypes and --families: no NEST folder \"%s\" with them",
                    nests[0]);
        return ParseOutcome::UsageError;
    }
    if (options.frequencies != nullptr && !options.sampleSizesGiven && !options.summarise) {
        usage_error(message, "%s needs --sample-sizes N1 N2: the numbers of individuals behind the frequencies",
                    "--frequencies");
        return ParseOutcome::UsageError;
    }
    if (options.frequencies != nullptr && options.frequenciesFrom != nullptr) {
        usage_error(message, "%s: the frequencies are either read (--frequencies) or computed (--frequencies-from), "
                             "not both", "--frequencies-from");
        return ParseOutcome::UsageError;
    }
    if (options.table != nullptr && options.posterior != nullptr && std::strcmp(options.table, "-") == 0 &&
        std::strcmp(options.posterior, "-") == 0) {
        usage_error(message, "%s: --table and --posterior both name standard output; give one of them a file",
                    "-");
        return ParseOutcome::UsageError;
    }
    if (options.check && (options.table != nullptr || options.posterior != nullptr || options.plots != nullptr)) {
        usage_error(message, "%s simulates nothing: it takes no --table, --posterior or --plots", "--check");
        return ParseOutcome::UsageError;
    }
    return ParseOutcome::Run;
}
