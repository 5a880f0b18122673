#pragma once

#include "tools/coveragetrace.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;

// One line of the coverage plot.
struct PlotLine {
    std::uint32_t seed = 0;
    std::vector<PlotPoint> points;
};

inline constexpr int PlotWidth = 960;  // pixels
inline constexpr int PlotHeight = 600; // pixels
// Up to this many lines are named by seed in a legend.
inline constexpr std::size_t PlotLegendLines = 12;

// Coverage (%) against simulated time (hours), one line per run, on a
// PlotWidth x PlotHeight image. Times beyond the range of a double still
// find their place (the axis is worked out in 80 bits). Needs a
// QGuiApplication for the text. A null image when memory runs out.
QImage coveragePlot(const std::vector<PlotLine>& lines, const std::string& title);
