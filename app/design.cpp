// The study design mode: the population, the settings, the replicates on
// worker threads and their runs file; the summary is made in summarise.
#include "app/design.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/console.h"
#include "app/design_runs.h"
#include "app/lab_files.h"
#include "app/output_files.h"
#include "app/plot.h"
#include "app/progress.h"
#include "app/report.h"
#include "app/shards.h"
#include "app/run_driver.h"
#include "data/lab_tables.h"
#include "data/lab_text.h"
#include "data/reader.h"
#include "data/table_cells.h"
#include "model/fast_grid.h"

// The columns of the runs file, in the order run_row_text writes a row's 17 cells; a shard's rows
// add DESIGN_SHARD_COLUMNS after these, and --summarise reads the file back by this header.
const char RUNS_HEADER[] = "loci,offspring,replicate,seed,proportion,descended,ngd,NGd,MostLike,Expected,CI_L,CI_H,"
                          "covered,setting_proportion,untyped,typing_errors,tolerance";

namespace {

// Names the program in error messages and in the usage hint that design_usage prints.
constexpr char PROGRAM_NAME[] = "nestprop";
// Every line of the runs file ends in a carriage return and a line feed, the header included.
constexpr char CSV_LINE_END[] = "\r\n";
// The nest sizes used when --offspring is not given: four settings for each number of loci and
// proportion.
constexpr char DEFAULT_OFFSPRING[] = "5,10,20,40";
// Used when --replicates is absent or not positive.
constexpr int DEFAULT_REPLICATES = 100;
// A bound of the interval is a grid point k/100; a true proportion within
// this of it is on it (0.29 as a double is not 29/100 exactly).
constexpr double ON_BOUND = 1e-9;

// --- the generator of the nests: xoshiro256**, seeded by splitmix64 ---

uint64_t splitmix(uint64_t& state) {
    // The splitmix64 step: the state moves on by a fixed increment and the output is a mix of the
    // new state, so repeated calls on one state variable give one stream of values.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The four words of xoshiro256** state. draw_design_nest fills them from a replicate's key, so all
// of a nest's draws follow from that key alone.
struct NestDraws {
    uint64_t s[4];
};

// Called only with k of 7 and 45, so neither shift is by 64.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// The output is taken from s[1] before the state moves on; the shifts and exclusive-ors after it
// are the xoshiro256** update, and any change to them or their order changes every drawn nest.
uint64_t next(NestDraws& draws) {
    uint64_t* s = draws.s;
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

// A uniform value in [0, 1) with 53 random bits.
double unit(NestDraws& draws) { return static_cast<double>(next(draws) >> 11) * 0x1.0p-53; }

// An allele drawn from a locus's frequencies (used as weights: they need
// not sum to 1), leaving out `excluded` (-1: none). -1 if none can be drawn.
int draw_allele(NestDraws& draws, const float* frequency, int alleles, int excluded) {
    // Negative weights count as zero, and so does the excluded allele, so a redrawn allele can
    // never come out as the one it replaces.
    double total = 0;
    for (int a = 0; a < alleles; ++a) total += a == excluded || frequency[a] < 0 ? 0.0 : frequency[a];
    // The uniform value is drawn before the total is checked, so a call uses one value of the
    // stream even when it returns -1, and the draws after it stay where they were.
    const double u = unit(draws) * total;
    if (!(total > 0)) return -1;
    double sum = 0;
    int last = -1;
    // Example: weights 0.2, 0.5 and 0.3 with u = 0.6 pass sums 0.2 and 0.7, giving allele 1; with
    // allele 1 excluded the total is 0.5, and u below 0.2 gives allele 0, anything else allele 2.
    for (int a = 0; a < alleles; ++a) {
        if (a == excluded || !(frequency[a] > 0)) continue;
        sum += frequency[a];
        last = a;
        if (u < sum) return a;
    }
    return last;  // u within rounding of the total
}

// --- settings ---


bool split_list(const char* text, std::vector<std::string>& items) {
    // Spaces are dropped anywhere in an item. An empty item, from an empty text, two commas in a
    // row or a trailing comma, refuses the whole list: "5, 10,all" gives 5, 10 and all, while
    // "5,,10" fails.
    items.clear();
    std::string item;
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            if (item.empty()) return false;
            items.push_back(item);
            item.clear();
            if (*c == '\0') return true;
        } else if (*c != ' ') {
            item += *c;
        }
    }
}

}  // namespace

bool whole_in(const std::string& text, int lowest, int highest, int& value) {
    // At most nine digits keeps atoi within an int, as 999999999 is below 2^31; signs, spaces and
    // points are refused, so "05" reads as 5 but "+5" and "5.0" fail.
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::atoi(text.c_str());
    return value >= lowest && value <= highest;
}

// The settings of the command line, every combination of loci, offspring
// and proportion in that order; `locusCount` resolves "all" (0: unknown).
bool design_settings(const Options& options, int locusCount, std::vector<Setting>& settings, std::string& message) {
    // Each list falls back to its default text when its option is absent: all loci, the sizes of
    // DEFAULT_OFFSPRING, and proportions drawn from the prior.
    std::vector<std::string> lociItems, offspringItems, proportionItems;
    if (!split_list(options.lociList != nullptr ? options.lociList : "all", lociItems)) {
        message = "--loci needs a comma-separated list of numbers of loci or all, as 5,10,all";
        return false;
    }
    if (!split_list(options.offspringList != nullptr ? options.offspringList : DEFAULT_OFFSPRING, offspringItems)) {
        message = "--offspring needs a comma-separated list of nest sizes, as 5,10,20,40";
        return false;
    }
    if (!split_list(options.proportionsList != nullptr ? options.proportionsList : "prior", proportionItems)) {
        message = "--proportions needs a comma-separated list of proportions from 0 to 1, or prior";
        return false;
    }
    std::vector<int> loci, offspring;
    for (const std::string& item : lociItems) {
        int value = 0;
        if (item == "all") {
            // "all" takes locusCount as it is, without the range check that numbers get.
            value = locusCount;
        } else if (!whole_in(item, 1, MAX_LOCI, value)) {
            message = "--loci: \"" + item + "\" is not a number of loci from 1 to " + std::to_string(MAX_LOCI) + " or all";
            return false;
        } else if (locusCount > 0 && value > locusCount) {
            message = "--loci: " + item + " loci, but the frequencies hold " + std::to_string(locusCount);
            return false;
        }
        // A repeated number of loci, as in 10,10, makes one setting; nest sizes are merged the
        // same way below, but repeated proportions are not.
        if (std::find(loci.begin(), loci.end(), value) == loci.end()) loci.push_back(value);
    }
    for (const std::string& item : offspringItems) {
        int value = 0;
        if (!whole_in(item, 1, MAX_OFFSPRING, value)) {
            message = "--offspring: \"" + item + "\" is not a nest size from 1 to " + std::to_string(MAX_OFFSPRING);
            return false;
        }
        if (std::find(offspring.begin(), offspring.end(), value) == offspring.end()) offspring.push_back(value);
    }
    std::vector<Setting> proportions;
    for (const std::string& item : proportionItems) {
        Setting p{0, 0, item == "prior", 0.0, "prior"};
        if (!p.fromPrior) {
            char* end = nullptr;
            p.proportion = std::strtod(item.c_str(), &end);
            // Only digits and points are allowed, so signs and exponents such as 1e-1 fail, and
            // strtod must use the whole item, which refuses 0.5.5; ".5" reads as 0.5 and is kept
            // as the shortest text of that double.
            const bool digits = item.find_first_not_of("0123456789.") == std::string::npos;
            if (!digits || *end != '\0' || !(p.proportion >= 0.0 && p.proportion <= 1.0)) {
                message = "--proportions: \"" + item + "\" is not a proportion from 0 to 1, nor prior";
                return false;
            }
            p.proportionText = shortest_text(p.proportion);
        }
        proportions.push_back(p);
    }
    // Loci vary slowest and proportions fastest: loci 5,10 with offspring 5,10,20,40 and prior
    // make eight settings, the first four for 5 loci. A setting's index in this vector is what its
    // rows carry.
    for (const int l : loci) {
        for (const int n : offspring) {
            for (const Setting& p : proportions) settings.push_back(Setting{l, n, p.fromPrior, p.proportion, p.proportionText});
        }
    }
    return true;
}

// Returns 2 for a command line that cannot be used, where failures of the work itself return 1.
int design_usage(const std::string& message) {
    std::fprintf(program_errors(), "%s: %s\nTry '%s --help' for more information.\n", PROGRAM_NAME, message.c_str(), PROGRAM_NAME);
    return 2;
}

namespace {

// --- the population ---

std::string flat_prior_text() {
    // One weight of 1 per grid point, a line each, read as a flat prior for a nest folder that has
    // no prior file.
    std::string text;
    for (int k = 0; k < GRID_POINTS; ++k) text += "1\n";
    return text;
}

bool population_from_loci(const std::vector<LabLocus>& loci, const std::string& file, DesignPopulation& population,
                          std::string& message) {
    // The counts are checked before any copying, because the population holds loci and alleles in
    // arrays of MAX_LOCI and MAX_ALLELES.
    if (loci.size() > static_cast<size_t>(MAX_LOCI)) {
        message = file + ": " + std::to_string(loci.size()) + " loci, but at most " + std::to_string(MAX_LOCI) + " are read";
        return false;
    }
    population.locusCount = static_cast<int>(loci.size());
    for (size_t l = 0; l < loci.size(); ++l) {
        if (loci[l].sizes.size() > static_cast<size_t>(MAX_ALLELES)) {
            message = file + ": locus " + loci[l].name + " lists " + std::to_string(loci[l].sizes.size()) +
                      " alleles, but a design draws from at most " + std::to_string(MAX_ALLELES);
            return false;
        }
        population.alleleCount[l] = static_cast<int>(loci[l].sizes.size());
        for (size_t a = 0; a < loci[l].sizes.size(); ++a) population.frequency[l][a] = loci[l].frequency[a];
    }
    return true;
}

bool load_population(const Options& options, DesignPopulation& population, std::string& message) {
    population = DesignPopulation{};
    // Every grid point weighs 1 until a nest folder or --prior says otherwise, so frequencies
    // taken from a file are drawn with a flat prior.
    for (float& weight : population.prior.weight) weight = 1.0f;
    if (options.frequencies != nullptr || options.frequenciesFrom != nullptr) {
        NamedText file;
        const char* path = options.frequencies != nullptr ? options.frequencies : options.frequenciesFrom;
        if (!load_named_text(path, options.frequencies != nullptr ? "frequency file" : "reference table", file, message)) {
            return false;
        }
        std::vector<LabLocus> loci;
        // Stays 0 with --frequencies, so those sample sizes are 0 unless given on the command
        // line; for a reference table reference_frequencies sets it.
        int32_t fewest = 0;
        if (options.frequencies != nullptr) {
            if (!read_lab_frequencies(file, loci, message)) return false;
        } else {
            LabSources sources{};
            sources.missingGiven = options.missingGiven;
            sources.missingCode = options.missingCode;
            sources.layout = static_cast<LabLayout>(options.layout);
            if (!reference_frequencies(file, sources, loci, fewest, message)) return false;
        }
        if (!population_from_loci(loci, path, population, message)) return false;
        population.firstSampleSize = options.sampleSizesGiven ? options.firstSampleSize : fewest;
        population.secondSampleSize = options.sampleSizesGiven ? options.secondSampleSize : fewest;
        population.source = options.frequencies != nullptr ? std::string(path)
                                                            : "computed from the individuals of " + std::string(path);
    } else {
        // A nest folder: its frequencies and sample sizes; its genotypes
        // must read, but are not used.
        const std::string folder = options.nestCount > 0 ? options.nests[0] : ".";
        NamedText texts[DATA_FILE_COUNT];
        bool found[DATA_FILE_COUNT] = {};
        for (int file = 0; file < DATA_FILE_COUNT; ++file) {
            // One that cannot be read is the reader's to report, by the classic message.
            const std::string path = folder + "/" + data_file_name(static_cast<DataFile>(file));
            std::string ignored;
            // A file that cannot be loaded goes to the reader as a null text, so the reader's own
            // message names it; the loading message is dropped.
            found[file] = load_named_text(path.c_str(), "", texts[file], ignored);
        }
        // Only the prior may be absent without failing: flat weights take its place before the
        // folder is read.
        if (!found[PRIOR_FILE]) {
            texts[PRIOR_FILE] = NamedText{data_file_name(PRIOR_FILE), flat_prior_text()};
            found[PRIOR_FILE] = true;
        }
        TextInput inputs[DATA_FILE_COUNT];
        for (int file = 0; file < DATA_FILE_COUNT; ++file) {
            inputs[file] = TextInput{data_file_name(static_cast<DataFile>(file)),
                                     found[file] ? reinterpret_cast<const unsigned char*>(texts[file].text.data()) : nullptr,
                                     texts[file].text.size()};
        }
        DataSet data;
        const int32_t missing = -1;
        const ReadStatus status = read_data_texts(data, inputs, nullptr, &missing);
        // The whole folder must read as a nest would for a classic run; a refusal carries the
        // reader's message after the folder's name.
        if (status.outcome != ReadOutcome::Accepted) {
            message = folder + ": " + status.message;
            return false;
        }
        population.locusCount = data.alleles.locusCount;
        for (int l = 0; l < data.alleles.locusCount; ++l) {
            population.alleleCount[l] = data.alleles.alleleCount[l];
            std::memcpy(population.frequency[l], data.alleles.frequency[l], sizeof population.frequency[l]);
        }
        population.firstSampleSize = options.sampleSizesGiven ? options.firstSampleSize : data.firstSampleSize;
        population.secondSampleSize = options.sampleSizesGiven ? options.secondSampleSize : data.secondSampleSize;
        // The folder's prior replaces the flat weights set above; a --prior file, read next,
        // replaces either.
        population.prior = data.prior;
        population.source = (folder == "." ? std::string("") : folder + "/") + "alledata.txt";
    }
    if (options.prior != nullptr) {
        NamedText text;
        if (!load_named_text(options.prior, "prior file", text, message)) return false;
        text.name = options.prior;
        // The prior file is first turned by lab::prior_text into a weights text, then read by the
        // same reader a nest's prior goes through, whose message is passed on when it refuses.
        const std::string weights = lab::prior_text(text);
        const ReadStatus status = read_prior_text(
            population.prior,
            TextInput{text.name.c_str(), reinterpret_cast<const unsigned char*>(weights.data()), weights.size()});
        if (status.outcome != ReadOutcome::Accepted) {
            message = status.message;
            return false;
        }
    }
    // A population without loci is refused here, whichever of the three sources it came from.
    if (population.locusCount == 0) {
        message = population.source + ": no loci to draw a nest from";
        return false;
    }
    return true;
}

// --- one replicate ---


// The row as the runs file holds it.
std::string run_row_text(const RunRow& row) {
    // Every double goes in its shortest exact form; the setting's proportion goes as its own text,
    // so a prior setting's rows say "prior" there while the proportion column holds the value
    // drawn.
    return std::to_string(row.loci) + "," + std::to_string(row.offspring) + "," + std::to_string(row.replicate) + "," +
           std::to_string(row.seed) + "," + shortest_text(row.proportion) + "," + std::to_string(row.descended) + "," +
           std::to_string(row.ngd) + "," + shortest_text(row.NGd) + "," + shortest_text(row.MostLike) + "," +
           shortest_text(row.expected) + "," + shortest_text(row.lower) + "," + shortest_text(row.upper) + "," +
           (row.covered ? "1" : "0") + "," + row.settingProportion + "," + shortest_text(row.untypedRate) + "," +
           shortest_text(row.typingErrorRate) + "," + std::to_string(row.tolerance);
}

DesignReplicate replicate_of(const Setting& setting, int replicate, const Options& options) {
    return DesignReplicate{setting.loci,       setting.offspring, setting.fromPrior,         setting.proportion,
                           replicate,          options.untypedRate, options.typingErrorRate};
}

void run_replicate(const DesignPopulation& population, const Setting& setting, int settingIndex, int replicate,
                   const Options& options, uint32_t seed, DataSet& data, FastGrid& grid, RunRow& row) {
    // The key, and with it the nest and the estimation's seed, follows from the setting's values
    // and the replicate number only, not from the setting's index, the task's place or the thread,
    // so a shard run and a full run draw the same nest for the same replicate.
    const uint64_t key = design_key(seed, setting.loci, setting.offspring, setting.fromPrior, setting.proportion, replicate);
    double trueProportion = 0;
    int descended = 0;
    draw_design_nest(population, replicate_of(setting, replicate, options), key, data, trueProportion, descended);
    const TypingRules rules{true, -1, options.tolerance};
    Estimate estimate;
    row.seed = design_replicate_seed(key);
    // With a null stream the estimation prints nothing; its results reach only this row.
    estimate_nest(data, row.seed, nullptr, grid, estimate, nullptr, rules);
    row.setting = settingIndex;
    row.loci = setting.loci;
    row.offspring = setting.offspring;
    row.replicate = replicate;
    row.proportion = trueProportion;
    row.descended = descended;
    row.ngd = estimate.ngd;
    row.NGd = estimate.NGd;
    row.MostLike = estimate.MostLike;
    row.expected = report_expected(estimate);
    row.lower = report_lower(estimate);
    row.upper = report_upper(estimate);
    // ON_BOUND lets a true proportion of 0.29 count as on a bound of 29/100 though the two doubles
    // differ; without a formed posterior no replicate counts as covered.
    row.covered = estimate.posteriorFormed && trueProportion >= row.lower - ON_BOUND &&
                  trueProportion <= row.upper + ON_BOUND;
    row.described = true;
    row.settingProportion = setting.proportionText;
    row.untypedRate = options.untypedRate;
    row.typingErrorRate = options.typingErrorRate;
    row.tolerance = options.tolerance;
}

std::string replicate_folder(const Setting& setting, int replicate) {
    char number[16];
    // Padding to three digits keeps folders in order up to replicate 999: 10 loci, 20 offspring,
    // proportion text 0.3 and replicate 7 give L10-N20-p0.3-r007.
    std::snprintf(number, sizeof number, "%03d", replicate);
    return "L" + std::to_string(setting.loci) + "-N" + std::to_string(setting.offspring) + "-p" + setting.proportionText +
           "-r" + number;
}

}  // namespace

uint64_t design_key(uint32_t seed, int loci, int offspring, bool fromPrior, double proportion, int replicate) {
    uint64_t proportionBits = 0;
    std::memcpy(&proportionBits, &proportion, sizeof proportionBits);
    // The seed starts one splitmix stream; each part is mixed into the key so far and mixed again,
    // so every part changes the key and so does their order.
    uint64_t state = seed;
    uint64_t key = splitmix(state);
    for (const uint64_t part : {static_cast<uint64_t>(loci), static_cast<uint64_t>(offspring),
                                fromPrior ? UINT64_C(0xFFFFFFFFFFFFFFFF) : proportionBits,
                                static_cast<uint64_t>(replicate)}) {
        state = key ^ part;
        key = splitmix(state);
    }
    return key;
}

// The estimation's seed is the key's upper 32 bits.
uint32_t design_replicate_seed(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

void draw_design_nest(const DesignPopulation& population, const DesignReplicate& replicate, uint64_t key,
                      DataSet& data, double& trueProportion, int& descended) {
    const int loci = replicate.loci;
    // A setting with fewer loci than the population takes the population's first loci, in the
    // order they were read.
    clear_data_set(data, loci);
    NestDraws draws;
    uint64_t state = key;
    // The generator's four words are four successive splitmix outputs from the key.
    for (uint64_t& word : draws.s) word = splitmix(state);
    data.alleles.locusCount = loci;
    for (int l = 0; l < loci; ++l) {
        data.alleles.alleleCount[l] = population.alleleCount[l];
        std::memcpy(data.alleles.frequency[l], population.frequency[l], sizeof population.frequency[l]);
    }
    data.firstSampleSize = population.firstSampleSize;
    data.secondSampleSize = population.secondSampleSize;
    make_offspring_rows(data, replicate.offspring);
    data.offspringCount = replicate.offspring;
    data.prior = population.prior;

    // 1. The true proportion: the setting's, or a grid point drawn with the
    // prior's weights.
    if (replicate.fromPrior) {
        // Negative weights count as zero. Example: weights 1 and 3 on the only two positive points
        // put u in [0, 4), and u below 1 picks the first; should rounding leave u at or past the
        // final sum, the last grid point stays chosen.
        double total = 0;
        for (const float weight : population.prior.weight) total += weight > 0 ? weight : 0.0f;
        const double u = unit(draws) * total;
        double sum = 0;
        int chosen = GRID_POINTS - 1;
        for (int k = 0; k < GRID_POINTS; ++k) {
            sum += population.prior.weight[k] > 0 ? population.prior.weight[k] : 0.0f;
            if (u < sum) {
                chosen = k;
                break;
            }
        }
        // Grid point k stands for the proportion k/100.
        trueProportion = chosen / 100.0;
    } else {
        trueProportion = replicate.proportion;
    }
    // 2. The candidate, then each offspring: descended (one of the
    // candidate's two alleles, one from the population) or unrelated.
    const Rows<float>& frequency = data.alleles.frequency;
    for (int l = 0; l < loci; ++l) {
        data.parent[l].first = draw_allele(draws, frequency[l], data.alleles.alleleCount[l], -1);
        data.parent[l].second = draw_allele(draws, frequency[l], data.alleles.alleleCount[l], -1);
    }
    descended = 0;
    for (int i = 0; i < replicate.offspring; ++i) {
        // With a proportion of 0 no offspring descends and with 1 every one does, since unit is
        // always below 1.
        const bool fromCandidate = unit(draws) < trueProportion;
        descended += fromCandidate;
        for (int l = 0; l < loci; ++l) {
            const int alleles = data.alleles.alleleCount[l];
            if (fromCandidate) {
                // Offspring inherit from the candidate's genotype as drawn; typing errors are laid
                // on it only afterwards, so a mistyped candidate allele shows as a mismatch with
                // its offspring.
                const int inherited = unit(draws) < 0.5 ? data.parent[l].first : data.parent[l].second;
                data.offspring[i][l] = Genotype{inherited, draw_allele(draws, frequency[l], alleles, -1)};
            } else {
                const int first = draw_allele(draws, frequency[l], alleles, -1);
                data.offspring[i][l] = Genotype{first, draw_allele(draws, frequency[l], alleles, -1)};
            }
        }
    }
    // 3. Typing errors on every allele (the candidate's first), each a
    // different allele from the population; then untyped genotypes.
    const auto mistype = [&](Genotype& genotype, int l) {
        // Each allele gets its own draw against the rate; a mistyped one is redrawn with its
        // current allele excluded, and stays as it was when no other allele has a positive weight.
        for (int32_t* allele : {&genotype.first, &genotype.second}) {
            if (!(unit(draws) < replicate.typingErrorRate)) continue;
            const int other = draw_allele(draws, frequency[l], data.alleles.alleleCount[l], *allele);
            if (other >= 0) *allele = other;
        }
    };
    // Rates are not part of the key and these steps come last, so one key gives the same true nest
    // at any rates, with errors and gaps laid over it; a rate of 0 skips its loop and uses no
    // draws.
    if (replicate.typingErrorRate > 0) {
        for (int l = 0; l < loci; ++l) mistype(data.parent[l], l);
        for (int i = 0; i < replicate.offspring; ++i) {
            for (int l = 0; l < loci; ++l) mistype(data.offspring[i][l], l);
        }
    }
    if (replicate.untypedRate > 0) {
        for (int l = 0; l < loci; ++l) {
            // An untyped genotype has -1 for both alleles; it is applied after the typing errors,
            // so it covers any error at that place.
            if (unit(draws) < replicate.untypedRate) data.parent[l] = Genotype{-1, -1};
        }
        for (int i = 0; i < replicate.offspring; ++i) {
            for (int l = 0; l < loci; ++l) {
                if (unit(draws) < replicate.untypedRate) data.offspring[i][l] = Genotype{-1, -1};
            }
        }
    }
}

namespace {

// One replicate of one setting, as a run makes it.
struct Task {
    // The setting's index in the vector design_settings built.
    int setting;
    // Counted from 1.
    int replicate;
};

// The replicates this run makes: all, or one shard's.
std::vector<Task> design_tasks(const Options& options, size_t settingCount, int replicates) {
    std::vector<Task> tasks;
    for (size_t s = 0; s < settingCount; ++s) {
        for (int r = 1; r <= replicates; ++r) {
            // Example: with 4 shards, shard 1 takes replicates 1, 5, 9 and so on; since r starts
            // at 1, shard indexes 0 and 4 both take 4, 8, 12.
            if (options.shardCount > 0 && r % options.shardCount != options.shardIndex % options.shardCount) continue;
            tasks.push_back(Task{static_cast<int>(s), r});
        }
    }
    return tasks;
}

void print_design_heading(const Options& options, const DesignPopulation& population, size_t settingCount,
                          int replicates, uint32_t seed) {
    // Flushed so that the heading stands before any progress line on the error stream.
    std::fprintf(program_output(), "Study design: %zu setting%s of %d replicates%s, seed %u\nFrequencies: %s, %d loci; sample sizes %d "
                "and %d\n\n",
                settingCount, settingCount == 1 ? "" : "s", replicates,
                options.shardCount > 0 ? (", shard " + std::to_string(options.shardIndex) + "/" +
                                          std::to_string(options.shardCount)).c_str()
                                       : "",
                seed, population.source.c_str(), population.locusCount, population.firstSampleSize,
                population.secondSampleSize);
    std::fflush(program_output());
}

// Every task's row, on the jobs' threads, with progress on a terminal.
std::vector<RunRow> run_tasks(const std::vector<Task>& tasks, const std::vector<Setting>& settings,
                              const DesignPopulation& population, const Options& options, uint32_t seed) {
    std::vector<RunRow> rows(tasks.size());
    unsigned processors = std::thread::hardware_concurrency();
    // Jobs default to the processor count, or 1 if it is unknown, and never exceed MAX_JOBS or the
    // task count: 8 processors and 3 tasks start 3 threads, and no tasks still gives 1.
    int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(processors > 0 ? processors : 1);
    jobs = std::max(1, std::min({jobs, MAX_JOBS, static_cast<int>(tasks.size())}));
    // next hands out task indexes to workers; done counts finished replicates for the progress
    // line.
    std::atomic<size_t> next(0);
    std::atomic<size_t> done(0);
    std::vector<std::thread> threads;
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Each worker's nest storage is made once, for the most loci a setting has.
    int mostLoci = 0;
    for (const Setting& setting : settings) mostLoci = std::max(mostLoci, setting.loci);
    for (int t = 0; t < jobs; ++t) {
        const auto work = [&] {
            try {
                // The grid and nest go on the heap, once per worker, and are reused for all that
                // worker's replicates.
                auto grid = std::make_unique<FastGrid>();
                auto data = std::make_unique<DataSet>();
                clear_data_set(*data, mostLoci);
                // Each worker takes the next unclaimed index until none are left; row i is written
                // only by the worker that took i, so rows come out in task order whatever the
                // timing.
                for (size_t i = next++; i < tasks.size(); i = next++) {
                    const Task& task = tasks[i];
                    run_replicate(population, settings[static_cast<size_t>(task.setting)], task.setting, task.replicate,
                                  options, seed, *data, *grid, rows[i]);
                    ++done;
                }
            } catch (...) {
                // Handed to the thread that started the run; the others
                // take no more replicates.
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
                next = tasks.size();
                // Setting done to the task count lets the progress loop end.
                done = tasks.size();
            }
        };
        // Without threads each call of work runs on this thread; the first one takes every task
        // and the later ones find none left.
        if (threads_available()) {
            threads.emplace_back(work);
        } else {
            work();
        }
    }
    // Progress is shown only when the error stream is a terminal, updated every 200 milliseconds
    // until every replicate is done.
    const bool progress = is_terminal(program_errors());
    if (progress) {
        const auto start = std::chrono::steady_clock::now();
        while (done < tasks.size()) {
            show_progress(static_cast<long>(done), static_cast<long>(tasks.size()), "replicates", start);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    for (std::thread& thread : threads) thread.join();
    if (progress) clear_progress();
    // A worker's exception is raised again here, after all threads have joined.
    if (failure) std::rethrow_exception(failure);
    return rows;
}

// The files of the design's NEST folder (or the current one), which its
// population comes from.
std::vector<std::string> design_nest_files(const Options& options) {
    std::vector<std::string> files;
    // The paths the run's fingerprint is made from, so that shards of a design from different data
    // are told apart.
    const std::string folder = options.nestCount > 0 ? std::string(options.nests[0]) + "/" : "";
    for (int which = 0; which < DATA_FILE_COUNT; ++which) {
        files.push_back(folder + data_file_name(static_cast<DataFile>(which)));
    }
    return files;
}

// Each task's nest as the three classic files, drawn again one at a time:
// the draws are fixed by the key alone.
bool write_design_nests(const std::vector<Task>& tasks, const std::vector<Setting>& settings,
                        const DesignPopulation& population, const Options& options, uint32_t seed) {
    // One nest's storage serves every task, since each nest is written before the next is drawn.
    auto data = std::make_unique<DataSet>();
    std::string message;
    for (const Task& task : tasks) {
        const Setting& setting = settings[static_cast<size_t>(task.setting)];
        const uint64_t key =
            design_key(seed, setting.loci, setting.offspring, setting.fromPrior, setting.proportion, task.replicate);
        double proportion = 0;
        int descended = 0;
        draw_design_nest(population, replicate_of(setting, task.replicate, options), key, *data, proportion, descended);
        // Writing stops at the first nest that fails, with its message on the error stream.
        if (!write_nest_files(*data, std::string(options.writeNests) + "/" + replicate_folder(setting, task.replicate),
                              message)) {
            std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int run_design(const Options& options) {
    // Without --seed the seed is the calendar time in whole seconds, taken modulo 2^32.
    const uint32_t seed = options.seedGiven ? options.seed : static_cast<uint32_t>(std::time(nullptr));
    prepare_standard_output();
    // Summarising reads runs files, so it returns before any population is loaded.
    if (options.summarise) return summarise_runs(options, seed);

    DesignPopulation population;
    std::string message;
    if (!load_population(options, population, message)) {
        std::fprintf(program_errors(), "%s: %s\n", PROGRAM_NAME, message.c_str());
        return 1;
    }
    std::vector<Setting> settings;
    if (!design_settings(options, population.locusCount, settings, message)) return design_usage(message);
    const int replicates = options.replicates > 0 ? options.replicates : DEFAULT_REPLICATES;
    const std::vector<Task> tasks = design_tasks(options, settings.size(), replicates);
    if (!options.quiet) print_design_heading(options, population, settings.size(), replicates, seed);

    // Every output file that can be known to fail, fails before the work.
    OutputFile runsFile;
    std::string reason;
    // The runs file is opened before any replicate runs, so an unwritable path fails at once
    // rather than after the work.
    if (options.designRuns != nullptr && !open_output(options.designRuns, runsFile, reason)) {
        std::fprintf(program_errors(), "%s: cannot write the runs %s: %s\n", PROGRAM_NAME, options.designRuns, reason.c_str());
        return 1;
    }
    const std::vector<RunRow> rows = run_tasks(tasks, settings, population, options, seed);

    int status = 0;
    // The runs file writes every number in its shortest exact form, which
    // reads back to the same value: a summary made from these rows and one
    // made by --summarise from the file are the same.
    std::vector<std::vector<RunRow>> bySetting(settings.size());
    // A shard's rows say which shard of which design they are, so that
    // --summarise can tell when one is missing.
    const bool shard = options.shardCount > 0;
    const std::string mark =
        shard ? shard_cells(ShardMark{options.shardIndex, options.shardCount, replicates,
                                      run_fingerprint(options, seed, design_nest_files(options))})
              : "";
    // Shard rows get extra header columns, matching the mark added to each row.
    std::string runsText = std::string(RUNS_HEADER) + (shard ? DESIGN_SHARD_COLUMNS : "") + CSV_LINE_END;
    for (const RunRow& row : rows) {
        runsText += run_row_text(row) + mark + CSV_LINE_END;
        // Each setting's rows are gathered in task order, so replicates stay in rising order
        // within a setting.
        bySetting[static_cast<size_t>(row.setting)].push_back(row);
    }
    if (options.designRuns != nullptr) {
        std::fwrite(runsText.data(), 1, runsText.size(), runsFile.stream);
        // Should the runs file fail, the status becomes 1, but the nests and the summary are still
        // written.
        if (!commit_output(runsFile, reason)) {
            std::fprintf(program_errors(), "%s: cannot write the runs %s: %s\n", PROGRAM_NAME, options.designRuns, reason.c_str());
            status = 1;
        }
    }
    if (options.writeNests != nullptr && !write_design_nests(tasks, settings, population, options, seed)) status = 1;
    // A shard without a table or plots ends here; its rows are summarised later by --summarise
    // together with the other shards.
    if (options.shardCount > 0 && options.table == nullptr && options.plots == nullptr) return status;
    if (!write_summary(options, settings, bySetting)) status = 1;
    return status;
}
