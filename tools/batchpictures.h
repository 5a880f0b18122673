#pragma once

#include "tools/batchrun.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;

// One line of the coverage plot.
struct PlotLine {
    std::uint32_t seed = 0;
    std::vector<CoverageSample> samples;
};

inline constexpr int PlotWidth = 960;  // pixels
inline constexpr int PlotHeight = 600; // pixels
// Up to this many lines are named by seed in a legend.
inline constexpr std::size_t PlotLegendLines = 12;

// Coverage (%) against simulated time (hours), one line per run, on a
// PlotWidth x PlotHeight image. Needs a QGuiApplication for the text.
QImage coveragePlot(const std::vector<PlotLine>& lines, const std::string& title);
