// The plots, each a plain SVG 1.1 picture: a nest's posterior, a study's
// overview and a study design's summary.
#pragma once

#include <string>
#include <vector>

#include "app/run_driver.h"

// One nest's posterior over the proportions 0 to 1, the normalised prior
// dashed, the 95% interval shaded, marks for Expected and MostLike, axes,
// labels and a title.
std::string posterior_plot_svg(const std::string& nest, const PriorGrid& prior, const Estimate& estimate);

// The overview of a study's nests, written beside their plots.
constexpr char STUDY_OVERVIEW_NAME[] = "study.svg";

// A nest as the overview shows it: the values of its table row.
struct OverviewRow {
    std::string nest;
    bool read;           // false: the nest was not read, and `status` says why
    std::string status;  // "refused" or "cannot open"
    int ngd;
    int offspring;
    double expected;  // Expected; NaN where no posterior was formed
    double lower;     // the interval, CI_L and CI_H; NaN where not formed
    double upper;
    double mostLike;  // NaN where undefined
};

// The row of a nest that was read and estimated.
OverviewRow overview_row(const std::string& nest, const Estimate& estimate);

// One row per nest in the order given: its name and ngd of offspring, then
// Expected with its 95% interval as a bar and MostLike as a mark, on one
// proportion axis. The page grows with the nests.
std::string study_overview_svg(const std::vector<OverviewRow>& rows);

// The design mode's plot, written beside its table.
constexpr char DESIGN_PLOT_NAME[] = "design.svg";

// One setting of a study design and how its replicates went.
struct DesignPoint {
    int loci;
    int offspring;
    double meanWidth;  // mean width of the 95% interval; NaN where no replicate gave one
    double coverage;   // share of the replicates whose interval held the true proportion
};

// Mean interval width and coverage against the nest size, one line per
// loci setting (settings of several proportions averaged), coverage with a
// dashed line at 95%.
std::string design_plot_svg(const std::vector<DesignPoint>& settings);
