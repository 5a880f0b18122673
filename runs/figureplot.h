#pragma once

#include <string>

class QImage;
struct ResultsTable;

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
