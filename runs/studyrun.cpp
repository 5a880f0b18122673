#include "runs/studyrun.h"

#include "runs/batchreport.h"
#include "runs/runfigures.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

std::string lawnContentHash(const LawnPicture& lawn)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::int64_t size[2] = {lawn.width(), lawn.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof size));
    // The colours alone: the marks of mowing are not the picture's.
    std::vector<TGraphicsColor> row(static_cast<std::size_t>(lawn.width()));
    for (int y = 0; y < lawn.height(); ++y) {
        for (int x = 0; x < lawn.width(); ++x)
            row[static_cast<std::size_t>(x)] = lawn.pixel(x, y);
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(row.data()),
                                    static_cast<qsizetype>(row.size() * sizeof(TGraphicsColor))));
    }
    return hash.result().toHex().toStdString();
}

RunRecord runRecord(const RunSpec& run, const RunResult& result)
{
    RunRecord record;
    record.inputs = runInputs(run);
    record.key = runKey(record.inputs);
    // After the key: runs written before lawns had hashes keep theirs.
    if (!run.lawnHash.empty())
        record.inputs.emplace_back("lawn_hash", run.lawnHash);
    record.line = runJson(result);
    record.figures = figureFields(result, record.inputs);
    record.days = figureDays(result);
    record.sampleSpool = result.sampleSpool;
    record.samples.reserve(result.samples.size());
    for (const RunSample& s : result.samples)
        // As the database keeps it: no calendar, steps within 63 bits.
        record.samples.push_back(
            {std::min<std::uint64_t>(s.steps, std::numeric_limits<std::int64_t>::max()), s.time,
             s.path, s.coverage});
    return record;
}
