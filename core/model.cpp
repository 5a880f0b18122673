/*
 * Changes of lawn or mower position are stored in the model first, then announced to the
 * simulation and, if there is one, the driving rule. The body's diameter is worked out afresh from
 * setup and area on each call. The clearance map built from it is cached until a new picture, size
 * or diameter outdates it.
 */
#include "core/model.h"

#include "core/trig.h"

#include <cmath>
#include <string>
#include <utility>

void Model::setPicture(LawnPicture lawn)
{
    picture = std::move(lawn);
    // A new lawn of the same size would pass the checks in clearance(), so the old map must go
    // here.
    clearance_.reset();
    Area.PixelWidth = picture.width();
    Area.PixelHeight = picture.height();
    Simulation.LawnChanged();
    if (rule)
        rule->LawnChanged();
}

void Model::placeMower(long double x, long double y)
{
    if (setup.bodyWidth) {
        // A coordinate that is not finite cannot be rounded; -1 puts it off the picture.
        const long long px = std::isfinite(x) ? trig::roundToInt(x) : -1;
        const long long py = std::isfinite(y) ? trig::roundToInt(y) : -1;
        if (const std::string fault = placementFault(*this, px, py); !fault.empty())
            throw Exception("The mower cannot stand at " + std::to_string(px) + "," +
                            std::to_string(py) + ": not " + fault);
    }
    // Stored unrounded; only the check above uses whole pixels.
    Mower.X = x;
    Mower.Y = y;
    Simulation.MowerPlaced();
    if (rule)
        rule->Placed();
}

long double Model::bodyPixels() const
{
    if (!setup.bodyWidth)
        return 0;
    // As the disc cutter scales its width.
    return *setup.bodyWidth / (Area.Width / static_cast<long double>(Area.PixelWidth));
}

const ClearanceMap* Model::clearance() const
{
    if (!setup.bodyWidth)
        return nullptr;
    const long double diameter = bodyPixels();
    if (!clearance_ || !trig::sameBits(clearance_->diameter(), diameter) ||
        clearance_->width() != picture.width() || clearance_->height() != picture.height())
        clearance_ = std::make_shared<const ClearanceMap>(picture, diameter);
    // The model keeps ownership: the pointer lasts only until the map is rebuilt or dropped.
    return clearance_.get();
}
