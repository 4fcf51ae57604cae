// One nest's posterior drawn as a plain SVG 1.1 picture: the posterior over
// the proportions 0 to 1, the normalised prior dashed, the 95% interval
// shaded, marks for Expected and MostLike, axes, labels and a title.
#pragma once

#include <string>

#include "app/run_driver.h"

std::string posterior_plot_svg(const std::string& nest, const PriorGrid& prior, const Estimate& estimate);
