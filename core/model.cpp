/*
 * Both setters change the model before telling the simulation and then any rule, so that their
 * handlers find the new state.
 */
#include "core/model.h"

#include <utility>

void Model::setPicture(LawnPicture lawn)
{
    picture = std::move(lawn);
    Area.PixelWidth = picture.width();
    Area.PixelHeight = picture.height();
    Simulation.LawnChanged();
    if (rule)
        rule->LawnChanged();
}

void Model::placeMower(long double x, long double y)
{
    Mower.X = x;
    Mower.Y = y;
    Simulation.MowerPlaced();
    if (rule)
        rule->Placed();
}
