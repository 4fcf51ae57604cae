// The plain reference steps of the inheritance model, one draw at a time.
#include "model/compatibility.h"

float parent_allele_frequency(const DataSet& data, int locus) {
    const Genotype& parent = data.parent[locus];
    const float* frequency = data.alleles.frequency[locus];
    if (parent.second == parent.first) return frequency[parent.first];
    return static_cast<float>(static_cast<double>(frequency[parent.second]) + frequency[parent.first]);
}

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
    return offspring.first == parent.first || offspring.second == parent.first || offspring.first == parent.second ||
           offspring.second == parent.second;
}

int count_compatible_offspring(const DataSet& data) {
    int count = 0;
    for (int child = 0; child < data.offspringCount; ++child) {
        bool compatible = true;
        for (int locus = 0; locus < data.alleles.locusCount && compatible; ++locus) {
            compatible = locus_compatible(data, child, locus);
        }
        if (compatible) ++count;
    }
    return count;
}

float moment_estimate(int ngd, int offspringCount, float NGd) {
    const double fraction = static_cast<double>(ngd) / offspringCount;
    return static_cast<float>((fraction - NGd) / (1.0 - NGd));
}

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
        if (random_uniform(random) < p) {
            ++count;  // descended from the candidate parent
            continue;
        }
        bool compatible = true;
        for (int locus = 0; locus < locusCount && compatible; ++locus) {
            // Both copies are drawn before either is tested.
            const double firstDraw = random_uniform(random);
            const double secondDraw = random_uniform(random);
            compatible = firstDraw < firstFrequency[locus] || secondDraw < secondFrequency[locus];
        }
        if (compatible) ++count;
    }
    return count;
}
