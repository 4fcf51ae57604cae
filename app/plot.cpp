// The plots, written as SVG text with fixed coordinates.
#include "app/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double WIDTH = 780;
constexpr double HEIGHT = 420;
constexpr double LEFT = 70;    // room for the y labels
constexpr double RIGHT = 160;  // room for the legend, beside the data rather than over it
constexpr double TOP = 50;     // room for the title
constexpr double BOTTOM = 60;  // room for the x labels
// The plotting area between the margins is 550 units wide and 310 high.
constexpr double PLOT_WIDTH = WIDTH - LEFT - RIGHT;
constexpr double PLOT_HEIGHT = HEIGHT - TOP - BOTTOM;

// Escapes the five characters XML reserves and drops control characters other than tab. Bytes of
// 0x80 and above pass unchanged, so UTF-8 text in a nest name survives.
std::string xml_text(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            // Control characters are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') escaped += c;
        }
    }
    return escaped;
}

// One SVG element's attributes, formatted: the longest is well under this.
constexpr size_t ELEMENT_CAPACITY = 256;

// Every pattern receives four doubles, and arguments beyond its own conversions are ignored.
// Integers passed in therefore arrive as doubles and need %f forms such as %.0f; a literal percent
// is written %%. snprintf cuts short any output longer than the buffer.
std::string format(const char* pattern, double a = 0, double b = 0, double c = 0, double d = 0) {
    char text[ELEMENT_CAPACITY];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

// Maps a proportion in 0..1 onto the plotting area: 0 gives 70, 1 gives 620 and 0.5 gives 345.
double x_of(double proportion) { return LEFT + proportion * PLOT_WIDTH; }

// The design plot's lines, a colour for each loci setting.
constexpr const char* LINE_COLOURS[] = {"#08519c", "#cb181d", "#238b45", "#6a51a3", "#d94801", "#525252"};

// A top for the y axis: 1, 2 or 5 times a power of ten, above `value`.
double axis_top(double value) {
    // Zero, negative, NaN and infinite values give 1, so the axis always has a positive top to
    // divide by.
    if (!(value > 0) || !std::isfinite(value)) return 1.0;
    // Example: 0.037 has power 0.01. Both 0.01 and 0.02 fall short of 0.037 × 1.05 = 0.0389, so
    // the top is 0.05. The factor 1.05 keeps the highest point clear of the top line when a step
    // allows it.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * power >= value * 1.05) return step * power;
    }
    // Reached only when even ten times the power is within 5% of the value, as for 0.096; the top
    // is then 0.1, still above the value.
    return 10.0 * power;
}

// Point k sits at proportion k/100, and a value equal to `top` reaches the top edge. With top
// 0.05, a value of 0.02 lands at 50 + 310 × 0.6 = 236.
std::string polyline(const double (&values)[GRID_POINTS], double top, const char* style) {
    std::string points;
    for (int k = 0; k < GRID_POINTS; ++k) {
        const double y = TOP + PLOT_HEIGHT * (1.0 - values[k] / top);
        points += format("%.2f,%.2f ", x_of(k / 100.0), y);
    }
    return "<polyline fill=\"none\" " + std::string(style) + " points=\"" + points + "\"/>\n";
}

// A vertical line at `proportion` with its label, to the left of the line
// when `leftward` (and there is room) so that two close marks do not collide.
// A vertical mark at `proportion`: its line into `lines` and its label into
// `labels`. The labels are drawn after every line, each on a white halo,
// so that no line runs through a label wherever the two marks fall; they
// stand on rows of their own, so they never overlap each other.
void vertical_mark(double proportion, const char* colour, const char* dash, const char* label, int row, bool leftward,
                   std::string& lines, std::string& labels) {
    // `row` stacks the labels 14 units apart below the top edge, so Expected (row 0) and MostLike
    // (row 1) never share a line.
    const double x = x_of(proportion);
    lines += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" ", x, TOP, x, TOP + PLOT_HEIGHT);
    lines += "stroke=\"" + std::string(colour) + "\" stroke-width=\"1.5\"" + dash + "/>\n";
    // `leftward` asks for the label on the left, granted only past 0.25 so there is room.
    // Otherwise a label still goes left past 0.75 to stay inside the plot. Example: Expected at
    // 0.40 with MostLike at 0.60. Expected is leftward and goes left; MostLike is not and, below
    // 0.75, goes right.
    const bool left = leftward ? proportion > 0.25 : proportion > 0.75;
    labels += format("<text x=\"%.2f\" y=\"%.2f\" ", left ? x - 4 : x + 4, TOP + 14 + 14 * row);
    // paint-order draws the white stroke under the fill, which gives each label the halo that
    // hides lines behind it.
    labels += "font-size=\"11\" fill=\"" + std::string(colour) + "\"" + (left ? " text-anchor=\"end\"" : "") +
              " stroke=\"white\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\">" + label +
              format(" %.4f", proportion) + "</text>\n";
}

// The posterior plot's axes, ticks and labels, the vertical axis up to `top`.
std::string posterior_axes(double top) {
    // Six ticks on each axis at fifths. The x labels are the proportions 0.0 to 1.0 and the y
    // labels the matching fractions of `top`, so with top 0.05 they read 0, 0.01 up to 0.05.
    std::string svg;
    svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", LEFT,
                  TOP + PLOT_HEIGHT, LEFT + PLOT_WIDTH, TOP + PLOT_HEIGHT);
    svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", LEFT, TOP, LEFT,
                  TOP + PLOT_HEIGHT);
    for (int tick = 0; tick <= 5; ++tick) {
        const double x = x_of(tick / 5.0);
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", x,
                      TOP + PLOT_HEIGHT, x, TOP + PLOT_HEIGHT + 5);
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" text-anchor=\"middle\">%.1f</text>\n", x,
                      TOP + PLOT_HEIGHT + 18, tick / 5.0);
        const double y = TOP + PLOT_HEIGHT * (1.0 - tick / 5.0);
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", LEFT - 5, y, LEFT,
                      y);
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" text-anchor=\"end\">%.3g</text>\n", LEFT - 8,
                      y + 4, top * tick / 5.0);
    }
    svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"13\" text-anchor=\"middle\">", LEFT + PLOT_WIDTH / 2,
                  HEIGHT - 15) +
           "Proportion descended from the candidate parent</text>\n";
    // The y title is rotated a quarter turn about its own anchor point, so it reads bottom to top
    // beside the axis.
    svg += format("<text x=\"16\" y=\"%.2f\" font-size=\"13\" text-anchor=\"middle\" "
                  "transform=\"rotate(-90 16 %.2f)\">",
                  TOP + PLOT_HEIGHT / 2, TOP + PLOT_HEIGHT / 2) +
           "Probability</text>\n";

    return svg;
}

// The posterior plot's legend, right of the plotting area: only what is drawn.
std::string posterior_legend(const Estimate& estimate) {
    std::string svg;
    // The legend starts 16 units right of the plotting area, in the RIGHT margin, with each entry
    // 18 units below the last.
    const double legendX = LEFT + PLOT_WIDTH + 16;
    double legendY = TOP + 12;
    if (estimate.posteriorFormed) {
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#08519c\" stroke-width=\"2\"/>\n",
                      legendX, legendY, legendX + 24, legendY);
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\">posterior</text>\n", legendX + 30, legendY + 4);
        legendY += 18;
    }
    // The prior's dashed swatch is always drawn, matching the prior curve, which
    // posterior_plot_svg draws even without a posterior.
    svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#636363\" stroke-width=\"1.5\" "
                  "stroke-dasharray=\"6 4\"/>\n",
                  legendX, legendY, legendX + 24, legendY);
    svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\">prior</text>\n", legendX + 30, legendY + 4);
    legendY += 18;
    // The interval entries need both bounds, the same test that decides whether posterior_plot_svg
    // draws the band. The indices are divided by 100 to print them as proportions, and the gap of
    // 26 sets the written bounds apart from the swatches.
    if (estimate.posteriorFormed && estimate.lowerIndex != UNSET_INDEX && estimate.upperIndex != UNSET_INDEX) {
        svg += format("<rect x=\"%.2f\" y=\"%.2f\" width=\"24\" height=\"10\" fill=\"#9ecae1\" fill-opacity=\"0.45\"/>\n",
                      legendX, legendY - 5);
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\">95%% interval</text>\n", legendX + 30, legendY + 4);
        legendY += 26;
        // The interval's bounds, written out: a reader of the plot alone needs them.
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\">95%% interval %.2f\u2013%.2f</text>\n", legendX,
                      legendY, estimate.lowerIndex / 100.0, estimate.upperIndex / 100.0);
        legendY += 16;
        // meanSum / 100 is the Expected value at the position its vertical mark uses.
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\">Expected %.4f</text>\n", legendX, legendY,
                      estimate.meanSum / 100.0);
    }
    return svg;
}

}  // namespace

// Builds the plot in drawing order: background and title, the 95% band, axes, prior then posterior
// curves, the mark lines, then every label on top, then the legend.
std::string posterior_plot_svg(const std::string& nest, const PriorGrid& prior, const Estimate& estimate) {
    double priorShare[GRID_POINTS];
    double posterior[GRID_POINTS];
    double priorSum = 0;
    for (const float weight : prior.weight) priorSum += weight;
    double highest = 0;
    for (int k = 0; k < GRID_POINTS; ++k) {
        // The prior is scaled to shares of its sum so it can share one axis with the posterior. A
        // zero or non-finite sum draws it flat at 0.
        priorShare[k] = priorSum > 0 && std::isfinite(priorSum) ? prior.weight[k] / priorSum : 0.0;
        posterior[k] = estimate.posteriorFormed ? estimate.weight[k] : 0.0;
        // `highest` takes both curves, so axis_top gives a top that neither one exceeds.
        highest = std::fmax(highest, std::fmax(priorShare[k], posterior[k]));
    }
    const double top = axis_top(highest);

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\">\n",
                  WIDTH, HEIGHT, WIDTH, HEIGHT);
    // "." is the current folder: the plot file calls it "nest", and so does the title.
    const std::string title = (nest == "." ? std::string("nest") : nest) + ": " + std::to_string(estimate.ngd) + " of " +
                              std::to_string(estimate.offspringCount) + " offspring compatible";
    // The same title serves as the SVG's title element and as the visible heading; it is escaped
    // because a nest name may hold & or <.
    svg += "<title>" + xml_text(title) + "</title>\n";
    svg += format("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", WIDTH, HEIGHT);
    svg += "<g font-family=\"sans-serif\">\n";
    svg += format("<text x=\"%.2f\" y=\"28\" font-size=\"15\" text-anchor=\"middle\">", WIDTH / 2) + xml_text(title) +
           "</text>\n";

    // A band runs from the lower to the upper bound, at least one unit wide, so an interval on a
    // single grid point still shows.
    if (estimate.posteriorFormed && estimate.lowerIndex != UNSET_INDEX && estimate.upperIndex != UNSET_INDEX) {
        const double from = x_of(estimate.lowerIndex / 100.0);
        const double to = x_of(estimate.upperIndex / 100.0);
        svg += format("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"#9ecae1\" "
                      "fill-opacity=\"0.45\"/>\n",
                      from, TOP, std::fmax(to - from, 1.0), PLOT_HEIGHT);
    }
    svg += posterior_axes(top);
    svg += polyline(priorShare, top, "stroke=\"#636363\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"");
    // Labels are collected separately and appended after both marks' lines, as vertical_mark
    // describes.
    std::string labels;
    if (estimate.posteriorFormed) {
        svg += polyline(posterior, top, "stroke=\"#08519c\" stroke-width=\"2\"");
        // Expected's label goes leftward when MostLike lies at or right of it, and MostLike's when
        // it lies left of Expected, so the two labels face away from each other.
        vertical_mark(estimate.meanSum / 100.0, "#cb181d", "", "Expected", 0, estimate.MostLike >= estimate.meanSum / 100.0,
                      svg, labels);
    } else {
        // Without a posterior the plot says why, chosen by `priorZero`, in place of the curve and
        // the Expected mark.
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"13\" text-anchor=\"middle\" fill=\"#cb181d\">",
                      LEFT + PLOT_WIDTH / 2, TOP + PLOT_HEIGHT / 2) +
               (estimate.priorZero ? "No posterior: every prior weight is 0"
                                   : "No posterior: no simulated nest matched the observed count") +
               "</text>\n";
    }
    // MostLike is drawn with or without a posterior, but only when it is finite and within 0..1.
    if (std::isfinite(estimate.MostLike) && estimate.MostLike >= 0.0f && estimate.MostLike <= 1.0f) {
        vertical_mark(estimate.MostLike, "#238b45", " stroke-dasharray=\"2 3\"", "MostLike", 1,
                      estimate.MostLike < estimate.meanSum / 100.0, svg, labels);
    }
    svg += labels;
    svg += posterior_legend(estimate);
    svg += "</g>\n</svg>\n";
    return svg;
}

namespace {

constexpr double OVERVIEW_WIDTH = 780;
constexpr double OVERVIEW_LABEL = 260;  // the nest names and counts
constexpr double OVERVIEW_RIGHT = 30;
constexpr double OVERVIEW_TOP = 70;     // title, legend and axis labels
constexpr double OVERVIEW_BOTTOM = 40;
constexpr double OVERVIEW_ROW = 18;     // one nest; 400 nests make a tall but readable page
// Characters of a nest's name shown before it is cut short.
constexpr size_t OVERVIEW_NAME_LIMIT = 32;

// The overview's axis runs from 260 to 750; overview_x(0.5) is 505.
double overview_x(double proportion) {
    return OVERVIEW_LABEL + proportion * (OVERVIEW_WIDTH - OVERVIEW_LABEL - OVERVIEW_RIGHT);
}

// An axis at height y with eleven ticks at tenths. `labelsAbove` puts the numbers above the line
// for the top axis and below it for the bottom one.
std::string overview_axis(double y, bool labelsAbove) {
    std::string svg = format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", overview_x(0),
                             y, overview_x(1), y);
    for (int tick = 0; tick <= 10; ++tick) {
        const double x = overview_x(tick / 10.0);
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", x, y - 3, x, y + 3);
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"10\" text-anchor=\"middle\">%.1f</text>\n", x,
                      labelsAbove ? y - 6 : y + 14, tick / 10.0);
    }
    return svg;
}

}  // namespace

OverviewRow overview_row(const std::string& nest, const Estimate& estimate) {
    // A nest with an estimate is always marked read with an empty status; the report_ functions
    // supply the numbers shown.
    return OverviewRow{nest,
                       true,
                       "",
                       estimate.ngd,
                       estimate.offspringCount,
                       report_expected(estimate),
                       report_lower(estimate),
                       report_upper(estimate),
                       report_most_like(estimate)};
}

std::string study_overview_svg(const std::vector<OverviewRow>& rows) {
    // The page grows with the rows: 70 + 18 per nest + 40, so 400 nests make a page 7310 units
    // tall.
    const double height = OVERVIEW_TOP + OVERVIEW_ROW * static_cast<double>(rows.size()) + OVERVIEW_BOTTOM;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\">\n",
                  OVERVIEW_WIDTH, height, OVERVIEW_WIDTH, height);
    // The title holds only fixed text and a count, so it is not escaped.
    const std::string title = "Study overview: " + std::to_string(rows.size()) + " nests";
    svg += "<title>" + title + "</title>\n";
    svg += format("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", OVERVIEW_WIDTH, height);
    svg += "<g font-family=\"sans-serif\">\n";
    svg += "<text x=\"10\" y=\"22\" font-size=\"15\">" + title + "</text>\n";
    // Legend, above the rows.
    svg += format("<rect x=\"%.2f\" y=\"14\" width=\"24\" height=\"8\" fill=\"#9ecae1\"/>\n", overview_x(0.35));
    // The legend's swatches match the row marks: a blue bar with a red dot for Expected and its
    // interval, and a green tick for MostLike.
    svg += format("<circle cx=\"%.2f\" cy=\"18\" r=\"3.5\" fill=\"#cb181d\"/>\n", overview_x(0.35) + 12);
    svg += format("<text x=\"%.2f\" y=\"22\" font-size=\"11\">Expected and its 95%% interval</text>\n",
                  overview_x(0.35) + 30);
    svg += format("<path d=\"M %.2f 12 v 12\" stroke=\"#238b45\" stroke-width=\"2\"/>\n", overview_x(0.8));
    svg += format("<text x=\"%.2f\" y=\"22\" font-size=\"11\">MostLike</text>\n", overview_x(0.8) + 6);
    svg += "<text x=\"10\" y=\"58\" font-size=\"11\" font-weight=\"bold\">Nest: ngd of offspring</text>\n";
    // The top axis sits 8 units above the first row with its labels above it, so the rows stay
    // clear.
    svg += overview_axis(OVERVIEW_TOP - 8, true);
    for (size_t i = 0; i < rows.size(); ++i) {
        const OverviewRow& row = rows[i];
        // Row i is centred at 70 + 18 × (i + 0.5): row 0 at 79, row 1 at 97.
        const double y = OVERVIEW_TOP + OVERVIEW_ROW * (static_cast<double>(i) + 0.5);
        // Odd rows get a grey stripe, drawn before the row's text and marks so it stays behind
        // them.
        if (i % 2 == 1) {
            svg += format("<rect x=\"0\" y=\"%.2f\" width=\"%.0f\" height=\"%.0f\" fill=\"#f2f2f2\"/>\n",
                          y - OVERVIEW_ROW / 2, OVERVIEW_WIDTH, OVERVIEW_ROW);
        }
        std::string name = row.nest == "." ? std::string("nest") : row.nest;
        // A name over 32 characters keeps its first 31 and an ellipsis, which keeps the label
        // column narrow.
        if (name.size() > OVERVIEW_NAME_LIMIT) name = name.substr(0, OVERVIEW_NAME_LIMIT - 1) + "\u2026";
        std::string label = name;
        if (row.read) label += ": " + std::to_string(row.ngd) + " of " + std::to_string(row.offspring);
        svg += format("<text x=\"10\" y=\"%.2f\" font-size=\"11\">", y + 4) + xml_text(label) + "</text>\n";
        // An unread nest shows its status in red where the interval would be. A read one with no
        // Expected or lower bound (NaN) shows "no posterior".
        if (!row.read || std::isnan(row.expected) || std::isnan(row.lower)) {
            const std::string what = !row.read ? row.status : "no posterior";
            svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"#cb181d\">", overview_x(0) + 4, y + 4) +
                   xml_text(what) + "</text>\n";
        } else {
            // The interval bar is at least one unit wide, as in the nest plot.
            const double from = overview_x(row.lower);
            const double to = overview_x(row.upper);
            svg += format("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"8\" fill=\"#9ecae1\"/>\n", from, y - 4,
                          std::fmax(to - from, 1.0));
            svg += format("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3.5\" fill=\"#cb181d\"/>\n", overview_x(row.expected), y);
        }
        // The MostLike tick is drawn independently of the interval, for any read nest whose value
        // lies in 0..1.
        if (row.read && row.mostLike >= 0.0 && row.mostLike <= 1.0) {  // false for NaN
            svg += format("<path d=\"M %.2f %.2f v 12\" stroke=\"#238b45\" stroke-width=\"2\"/>\n",
                          overview_x(row.mostLike), y - 6);
        }
    }
    // The bottom axis repeats the top one 8 units below the last row, with its labels underneath.
    svg += overview_axis(OVERVIEW_TOP + OVERVIEW_ROW * static_cast<double>(rows.size()) + 8, false);
    svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" text-anchor=\"middle\">", overview_x(0.5), height - 6) +
           "Proportion descended from the candidate parent</text>\n";
    svg += "</g>\n</svg>\n";
    return svg;
}

// Collects the loci settings in the order first met and the offspring counts sorted. Each loci
// setting then gets one line across the offspring counts in each of two panels, mean interval
// width and coverage.
std::string design_plot_svg(const std::vector<DesignPoint>& settings) {
    std::vector<int> loci, offspring;
    for (const DesignPoint& s : settings) {
        if (std::find(loci.begin(), loci.end(), s.loci) == loci.end()) loci.push_back(s.loci);
        if (std::find(offspring.begin(), offspring.end(), s.offspring) == offspring.end()) offspring.push_back(s.offspring);
    }
    std::sort(offspring.begin(), offspring.end());
    const double width = 860, height = 400, panel = 300, top = 60, plotHeight = 260, gap = 80, left = 60;
    // With a single offspring count, maxOffspring is one more than it, so panel_x never divides by
    // zero; that count then sits at the panel's left edge.
    const double maxOffspring = offspring.back() > offspring.front() ? offspring.back() : offspring.front() + 1;
    const double minOffspring = offspring.front();
    const auto panel_x = [&](int panelIndex, double n) {
        // Panel 0 spans 60..360 and panel 1 spans 440..740. With counts 5 to 40, n = 20 falls
        // 15/35 of the way across, at 60 + 128.57 = 188.57 in panel 0.
        return left + panelIndex * (panel + gap) + (n - minOffspring) / (maxOffspring - minOffspring) * panel;
    };
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\">\n",
                  width, height, width, height);
    svg += "<title>Study design: interval width and coverage by nest size</title>\n";
    svg += format("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", width, height);
    svg += "<g font-family=\"sans-serif\">\n";
    const char* titles[2] = {"Mean width of the 95% interval", "Coverage of the 95% interval"};
    for (int p = 0; p < 2; ++p) {
        const double x0 = panel_x(p, minOffspring);
        svg += format("<text x=\"%.2f\" y=\"30\" font-size=\"14\" text-anchor=\"middle\">", x0 + panel / 2) + titles[p] +
               "</text>\n";
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", x0, top + plotHeight,
                      x0 + panel, top + plotHeight);
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", x0, top, x0,
                      top + plotHeight);
        // Both panels share a fixed 0..1 y axis, labelled at fifths.
        for (int tick = 0; tick <= 5; ++tick) {
            const double y = top + plotHeight * (1.0 - tick / 5.0);
            svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" text-anchor=\"end\">%.1f</text>\n", x0 - 6, y + 4,
                          tick / 5.0);
            svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"black\"/>\n", x0 - 4, y, x0, y);
        }
        for (const int n : offspring) {
            svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" text-anchor=\"middle\">%.0f</text>\n", panel_x(p, n),
                          top + plotHeight + 16, n);
        }
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" text-anchor=\"middle\">Offspring per nest</text>\n",
                      x0 + panel / 2, top + plotHeight + 36);
    }
    // The coverage panel's dashed line marks the nominal 0.95, at y = 60 + 260 × 0.05 = 73.
    const double reference = top + plotHeight * (1.0 - 0.95);
    svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#636363\" stroke-dasharray=\"6 4\"/>\n",
                  panel_x(1, minOffspring), reference, panel_x(1, minOffspring) + panel, reference);
    svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"10\" fill=\"#636363\">0.95</text>\n",
                  panel_x(1, minOffspring) + 4, reference + 12);
    for (size_t i = 0; i < loci.size(); ++i) {
        // Colours cycle after six loci settings, so a seventh reuses the first.
        const char* colour = LINE_COLOURS[i % (sizeof LINE_COLOURS / sizeof LINE_COLOURS[0])];
        for (int p = 0; p < 2; ++p) {
            std::string points;
            for (const int n : offspring) {
                double sum = 0;
                int count = 0;
                // Settings with the same loci and offspring count are averaged, skipping
                // non-finite values. An offspring count with none is left out, and the line joins
                // its neighbours.
                for (const DesignPoint& point : settings) {
                    if (point.loci != loci[i] || point.offspring != n) continue;
                    const double value = p == 0 ? point.meanWidth : point.coverage;
                    if (!std::isfinite(value)) continue;
                    sum += value;
                    ++count;
                }
                if (count == 0) continue;
                // The average is clamped to the fixed 0..1 axis so no point leaves its panel.
                const double value = std::clamp(sum / count, 0.0, 1.0);
                points += format("%.2f,%.2f ", panel_x(p, n), top + plotHeight * (1.0 - value));
                svg += format("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3\" ", panel_x(p, n), top + plotHeight * (1.0 - value)) +
                       "fill=\"" + colour + "\"/>\n";
            }
            svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"" + points +
                   "\"/>\n";
        }
        // The legend sits right of the coverage panel, from x 754, with one 16-unit row per loci
        // setting.
        const double legendY = top + 14 + 16 * static_cast<double>(i);
        const double legendX = panel_x(1, minOffspring) + panel + 14;
        svg += format("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke-width=\"2\" ", legendX, legendY,
                      legendX + 20, legendY) +
               "stroke=\"" + colour + "\"/>\n";
        // loci[i] arrives as a double through format, hence %.0f.
        svg += format("<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\">%.0f loci</text>\n", legendX + 26, legendY + 4,
                      loci[i]);
    }
    svg += "</g>\n</svg>\n";
    return svg;
}
