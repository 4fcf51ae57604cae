// One nest's posterior drawn as a plain SVG 1.1 picture: the posterior over
// the proportions 0 to 1, the normalised prior dashed, the 95% interval
// shaded, marks for Expected and MostLike, axes, labels and a title.
#pragma once

#include <string>
#include <vector>

#include "app/run_driver.h"

std::string posterior_plot_svg(const std::string& nest, const PriorGrid& prior, const Estimate& estimate);

// The overview of a study's nests, written beside their plots.
constexpr char STUDY_OVERVIEW_NAME[] = "study.svg";

struct OverviewRow {
    std::string nest;
    const Estimate* estimate;  // null: the nest was not read
    std::string status;        // why not: "refused" or "cannot open"
};

// One row per nest in the order given: its name and ngd of offspring, then
// Expected with its 95% interval as a bar and MostLike as a mark, on one
// proportion axis. The page grows with the nests.
std::string study_overview_svg(const std::vector<OverviewRow>& rows);
