#pragma once

#include "runs/coveragetrace.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;

// One line of the coverage plot.
struct PlotLine {
    std::uint32_t seed = 0;
    std::vector<PlotPoint> points;
    std::size_t group = 0; // the line's group, when the plot has groups
};

// Lines drawn in one colour and named once in the legend: a strategy's runs.
struct PlotGroup {
    std::string name;
    std::size_t colour = 0; // in the plot's palette: 0 blue, 1 orange, 2 green ...
};

inline constexpr int PlotWidth = 960;  // pixels
inline constexpr int PlotHeight = 600; // pixels
// Up to this many lines are named by seed in a legend.
inline constexpr std::size_t PlotLegendLines = 12;

// Coverage (%) against simulated time (hours), one line per run, on a
// PlotWidth x PlotHeight image. Without groups each line has a colour of
// its own and, up to PlotLegendLines lines, a legend by seed; with groups
// each line takes its group's colour and the legend names the groups.
// Times beyond the range of a double still find their place (the axis is
// worked out in 80 bits). Needs a QGuiApplication for the text. A null
// image when memory runs out.
// `timeAxis` names the time the points carry, `valueAxis` the share (a
// kept share's days go in as hours: a day is drawn as an hour would be).
QImage coveragePlot(const std::vector<PlotLine>& lines, const std::string& title,
                    const std::vector<PlotGroup>& groups = {},
                    const std::string& timeAxis = "Simulated time (hours)",
                    const std::string& valueAxis = "Coverage (%)");
