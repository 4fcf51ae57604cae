// The plain reference steps of the inheritance model, one draw at a time.
#include "model/compatibility.h"

// A homozygous parent gives its one allele's frequency; two different alleles give the sum, added
// in double and rounded once to single: 0.2 and 0.3 give 0.5.
float parent_allele_frequency(const DataSet& data, int locus) {
    const Genotype& parent = data.parent[locus];
    const float* frequency = data.alleles.frequency[locus];
    if (parent.second == parent.first) return frequency[parent.first];
    return static_cast<float>(static_cast<double>(frequency[parent.second]) + frequency[parent.first]);
}

// Multiplies a(2 - a) over all loci: a = 0.5 gives 0.75 a locus and two such loci 0.5625; with no
// loci the result is 1.
float non_exclusion_probability(const DataSet& data) {
    float running = 1.0f;
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        const double a = parent_allele_frequency(data, locus);
        // a (2 - a) = 1 - (1 - a)^2, formed as (2 - a) x running x a in
        // double precision and stored in single after each locus.
        running = static_cast<float>((2.0 - a) * running * a);
    }
    return running;
}

bool locus_compatible(const DataSet& data, int child, int locus) {
    const Genotype& parent = data.parent[locus];
    const Genotype& offspring = data.offspring[child][locus];
    // Compatible when either of the offspring's two codes equals either of the parent's; only an
    // offspring sharing no code with the parent is excluded.
    return offspring.first == parent.first || offspring.second == parent.first || offspring.first == parent.second ||
           offspring.second == parent.second;
}

int count_compatible_offspring(const DataSet& data) {
    int count = 0;
    for (int child = 0; child < data.offspringCount; ++child) {
        bool compatible = true;
        // The loop stops at the first excluding locus; an offspring counts only when every locus
        // passes.
        for (int locus = 0; locus < data.alleles.locusCount && compatible; ++locus) {
            compatible = locus_compatible(data, child, locus);
        }
        if (compatible) ++count;
    }
    return count;
}

// Example: ngd 8 of 10 offspring with NGd 0.5 gives (0.8 - 0.5) / 0.5 = 0.6.
float moment_estimate(int ngd, int offspringCount, float NGd) {
    const double fraction = static_cast<double>(ngd) / offspringCount;
    return static_cast<float>((fraction - NGd) / (1.0 - NGd));
}

// Makes 2n draws for a sample of n, each hit adding 1 / (2n): n = 5 gives 10 draws of 0.1 each. A
// sample size of 0 or less makes no draws and returns 0.
float redraw_frequency(RandomSource& random, float parentFrequency, int32_t sampleSize) {
    float frequency = 0.0f;
    const int64_t draws = 2 * static_cast<int64_t>(sampleSize);
    if (draws <= 0) return frequency;
    const double increment = 1.0 / (2.0 * sampleSize);
    for (int64_t draw = 0; draw < draws; ++draw) {
        // Each hit adds the unrounded increment to the stored single, so the
        // result is the running single-precision sum, not hits / draws.
        if (random_uniform(random) < parentFrequency) frequency = static_cast<float>(frequency + increment);
    }
    return frequency;
}

void resample_parent_allele_frequencies(const DataSet& data, RandomSource& random, float* firstFrequency,
                                        float* secondFrequency) {
    // The draw order fixes the random stream: each locus takes the first sample's draws, then the
    // second's, which is why prepare_fast_grid reaches a locus by jumping first.draws +
    // second.draws times the locus number.
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        const float a = parent_allele_frequency(data, locus);
        firstFrequency[locus] = redraw_frequency(random, a, data.firstSampleSize);
        secondFrequency[locus] = redraw_frequency(random, a, data.secondSampleSize);
    }
}

int simulate_compatible_count(RandomSource& random, const float* firstFrequency, const float* secondFrequency,
                              int locusCount, int offspringCount, float p) {
    int count = 0;
    for (int child = 0; child < offspringCount; ++child) {
        // One draw decides descent; a descended offspring counts at once and uses no locus draws.
        if (random_uniform(random) < p) {
            ++count;  // descended from the candidate parent
            continue;
        }
        bool compatible = true;
        // Stops at the first excluding locus, so later loci draw nothing for this offspring.
        for (int locus = 0; locus < locusCount && compatible; ++locus) {
            // Both copies are drawn before either is tested.
            const double firstDraw = random_uniform(random);
            const double secondDraw = random_uniform(random);
            // The first copy passes when below the first sample's frequency, the second copy below
            // the second's; the locus excludes only when both fail.
            compatible = firstDraw < firstFrequency[locus] || secondDraw < secondFrequency[locus];
        }
        if (compatible) ++count;
    }
    return count;
}

bool genotype_untyped(const Genotype& genotype, const TypingRules& rules) {
    // Without a missing code nothing is untyped, whatever the codes are.
    return rules.missingGiven && (genotype.first == rules.missingCode || genotype.second == rules.missingCode);
}

bool rules_are_classic(const TypingRules& rules) { return !rules.missingGiven && rules.tolerance == 0; }

int loci_in_use(const DataSet& data, const TypingRules& rules, int (&locus)[MAX_LOCI]) {
    int count = 0;
    for (int l = 0; l < data.alleles.locusCount; ++l) {
        if (!genotype_untyped(data.parent[l], rules)) locus[count++] = l;
    }
    return count;
}

int examined_loci(const DataSet& data, const TypingRules& rules, int child, int (&locus)[MAX_LOCI]) {
    int count = 0;
    for (int l = 0; l < data.alleles.locusCount; ++l) {
        // Both the candidate and this offspring must be typed at the locus.
        if (!genotype_untyped(data.parent[l], rules) && !genotype_untyped(data.offspring[child][l], rules)) {
            locus[count++] = l;
        }
    }
    return count;
}

float compatible_chance(const DataSet& data, const int* loci, int count, int tolerance) {
    // With no tolerance, the same running product as the classic NGd, taken over `loci` only.
    if (tolerance == 0) {
        float running = 1.0f;
        for (int i = 0; i < count; ++i) {
            const double a = parent_allele_frequency(data, loci[i]);
            running = static_cast<float>((2.0 - a) * running * a);
        }
        return running;
    }
    // excluding[j]: the chance of j excluding loci among those seen so far.
    double excluding[MAX_LOCI + 1] = {1.0};
    for (int i = 0; i < count; ++i) {
        const double a = parent_allele_frequency(data, loci[i]);
        const double q = (2.0 - a) * a;  // compatible at this locus
        // j runs downwards so excluding[j - 1] still holds its value from before this locus. Two
        // loci with q = 0.75: after the first [0.75, 0.25], after the second [0.5625, 0.375,
        // 0.0625].
        for (int j = i + 1; j >= 1; --j) excluding[j] = excluding[j] * q + excluding[j - 1] * (1.0 - q);
        excluding[0] = excluding[0] * q;
    }
    double sum = 0.0;
    // With tolerance 1, that example sums 0.5625 + 0.375 = 0.9375; entries past `count` stay 0.
    for (int j = 0; j <= tolerance && j <= MAX_LOCI; ++j) sum += excluding[j];
    return static_cast<float>(sum);
}

float non_exclusion_probability(const DataSet& data, const TypingRules& rules) {
    // Classic rules take the classic function, so their result matches it exactly.
    if (rules_are_classic(rules)) return non_exclusion_probability(data);
    int loci[MAX_LOCI];
    const int count = loci_in_use(data, rules, loci);
    return compatible_chance(data, loci, count, rules.tolerance);
}

int excluding_loci(const DataSet& data, const TypingRules& rules, int child) {
    int loci[MAX_LOCI];
    const int count = examined_loci(data, rules, child, loci);
    int excluding = 0;
    // Only examined loci can exclude; a locus where either side is untyped counts for nothing.
    for (int i = 0; i < count; ++i) excluding += !locus_compatible(data, child, loci[i]);
    return excluding;
}

int count_compatible_offspring(const DataSet& data, const TypingRules& rules) {
    if (rules_are_classic(rules)) return count_compatible_offspring(data);
    int count = 0;
    // The comparison adds 1 for each offspring with no more excluding loci than the tolerance.
    for (int child = 0; child < data.offspringCount; ++child) count += excluding_loci(data, rules, child) <= rules.tolerance;
    return count;
}

float moment_estimate(const DataSet& data, const TypingRules& rules, int ngd, float NGd) {
    int inUse[MAX_LOCI];
    const int useCount = loci_in_use(data, rules, inUse);
    bool allTyped = true;
    // When every offspring is examined at all loci in use, each has the same chance NGd and the
    // plain formula applies.
    for (int child = 0; child < data.offspringCount && allTyped; ++child) {
        int examined[MAX_LOCI];
        allTyped = examined_loci(data, rules, child, examined) == useCount;
    }
    if (allTyped) return moment_estimate(ngd, data.offspringCount, NGd);
    // Each offspring's own chance of passing by luck, c_i, over the loci it
    // was typed at: the expected count is the sum over offspring of
    // p + (1 - p) c_i = p n + (1 - p) S, solved for p.
    double sum = 0.0;
    for (int child = 0; child < data.offspringCount; ++child) {
        int examined[MAX_LOCI];
        const int count = examined_loci(data, rules, child, examined);
        sum += compatible_chance(data, examined, count, rules.tolerance);
    }
    // Example: 4 offspring each with c = 0.5 give S = 2, and ngd = 3 gives (3 - 2) / (4 - 2) =
    // 0.5. NGd is not used on this path.
    return static_cast<float>((ngd - sum) / (data.offspringCount - sum));
}

void resample_parent_allele_frequencies(const DataSet& data, const TypingRules& rules, RandomSource& random,
                                        float* firstFrequency, float* secondFrequency) {
    for (int locus = 0; locus < data.alleles.locusCount; ++locus) {
        // Loci where the candidate is untyped get no value and take no draws from the random
        // stream.
        if (genotype_untyped(data.parent[locus], rules)) continue;  // left out: no draws
        const float a = parent_allele_frequency(data, locus);
        firstFrequency[locus] = redraw_frequency(random, a, data.firstSampleSize);
        secondFrequency[locus] = redraw_frequency(random, a, data.secondSampleSize);
    }
}

int simulate_compatible_count(RandomSource& random, const DataSet& data, const TypingRules& rules,
                              const float* firstFrequency, const float* secondFrequency, float p) {
    int count = 0;
    for (int child = 0; child < data.offspringCount; ++child) {
        if (random_uniform(random) < p) {
            ++count;  // descended from the candidate parent
            continue;
        }
        int loci[MAX_LOCI];
        // Only examined loci are simulated; their numbers are file loci, which index the frequency
        // arrays directly.
        const int examined = examined_loci(data, rules, child, loci);
        int excluding = 0;
        // Stops once excluding passes the tolerance, since the offspring can no longer count.
        for (int i = 0; i < examined && excluding <= rules.tolerance; ++i) {
            // Both copies are drawn before either is tested.
            const double firstDraw = random_uniform(random);
            const double secondDraw = random_uniform(random);
            const int locus = loci[i];
            excluding += !(firstDraw < firstFrequency[locus]) && !(secondDraw < secondFrequency[locus]);
        }
        if (excluding <= rules.tolerance) ++count;
    }
    return count;
}

// The redraw fills the arrays before the simulation reads them; under rules only loci in use are
// filled, and only examined loci, each of them in use, are read.
int plain_replicate(const DataSet& data, const TypingRules& rules, RandomSource& random, float p) {
    float firstFrequency[MAX_LOCI];
    float secondFrequency[MAX_LOCI];
    if (rules_are_classic(rules)) {
        resample_parent_allele_frequencies(data, random, firstFrequency, secondFrequency);
        return simulate_compatible_count(random, firstFrequency, secondFrequency, data.alleles.locusCount,
                                         data.offspringCount, p);
    }
    resample_parent_allele_frequencies(data, rules, random, firstFrequency, secondFrequency);
    return simulate_compatible_count(random, data, rules, firstFrequency, secondFrequency, p);
}
