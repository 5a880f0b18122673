/*
 * Gives a run its lawn picture, read from an image or drawn from a garden plan, and carries the
 * plan's width, zones, station, start and guide wire over to the run.
 */
#include "runs/planlawn.h"

#include "lawnio/lawnfile.h"

#include <QFile>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

bool runLawnIsPlan(const RunSpec& run)
{
    return isPlanFileName(QString::fromStdString(run.lawnPath.empty() ? run.lawn : run.lawnPath));
}

LawnPicture loadRunLawn(const RunSpec& run, std::int64_t maxPixels, PlanPicture* drawn)
{
    const QString name = QFile::decodeName(run.lawnPath.c_str());
    if (!runLawnIsPlan(run))
        return loadLawnPicture(name, maxPixels);
    PlanPicture plan = rasterisePlan(readGardenPlan(name, maxPixels),
                                     static_cast<double>(run.resolution), name, maxPixels);
    // The picture is taken out first, so that `drawn` gets the rest of the plan with an empty
    // picture instead of a second copy of the pixels.
    LawnPicture lawn = std::move(plan.picture);
    plan.picture = LawnPicture();
    if (drawn)
        *drawn = std::move(plan);
    return lawn;
}

void applyPlanToRun(RunSpec& run, const PlanPicture& plan)
{
    if (!plan.zones.empty())
        run.zones = std::make_shared<const ZoneMap>(plan.zones);
    // The run's own station wins over the plan's. With the station at (2,3), a wire starting at
    // (5,5) becomes (2,3), (5,5) and so on.
    const std::optional<PicturePixel> station = run.mower.station ? run.mower.station : plan.station;
    if (station && run.mower.guide.empty() && !plan.guides.empty()) {
        std::vector<PicturePixel> guide = plan.guides.front();
        if (!(guide.front() == *station))
            guide.insert(guide.begin(), *station);
        run.mower.guide = std::move(guide);
    }
    run.width = plan.width;
    if (plan.station && !run.mower.station)
        run.mower.station = plan.station;
    if (plan.start && !run.atGiven) {
        run.atX = static_cast<std::int32_t>(plan.start->x);
        run.atY = static_cast<std::int32_t>(plan.start->y);
        run.atGiven = true;
    }
}
