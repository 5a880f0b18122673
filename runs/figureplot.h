#pragma once

#include <string>
#include <vector>

class QImage;
struct Capacity;
struct ResultsTable;

// Tick spacing of 1, 2 or 5 times a power of ten giving about `count`
// ticks over `range`.
long double niceStep(long double range, int count);

// A figure of a results database against one of its inputs: for each
// combination of the other inputs that vary (one line each, named in the
// legend), the figure's mean over the seeds at each value of the input,
// with a bar of one standard deviation either way. Runs that did not reach
// the figure (a t99 of a run that stopped before) do not count. Times are
// drawn in hours, coverage and kept shares in percent. The input's axis is
// numeric when all its values are numbers, else one place per value in
// order ("none" first). Needs a QGuiApplication for the text; a null image
// when memory runs out.
QImage figurePlot(const ResultsTable& table, const std::string& figure, const std::string& against,
                  const std::string& title);

// The capacity curves, one colour per strategy: the share of runs that keep
// the lawn against its area, the 95 % band of each share shaded, the
// monotone fit as a line, the `confidence` line across and each answer
// marked on it. Needs a QGuiApplication for the text.
QImage capacityPlot(const std::vector<Capacity>& capacities, long double confidence,
                    const std::string& title);
