#pragma once

#include "lawnio/gardenplan.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A mower's path as picture positions (pixels, the centre of pixel (0, 0)
// at 0, 0): one a straight run's end.
using PicturePath = std::vector<std::array<long double, 2>>;

// What a route's file says of the run it comes from.
struct RouteRun {
    std::string strategy;
    std::uint32_t seed = 0;
    long double time = 0; // seconds
};

// The path on the plan `drawn` comes from, as a GeoJSON FeatureCollection
// of one Feature: a LineString in the plan's own coordinates (longitude and
// latitude back through the plan's plane, or metres with "units": "m"),
// its properties the run's strategy, seed and time (seconds). A path of one
// position (a mower that never moved) is written twice over, as a
// LineString needs two.
QByteArray planRouteGeoJson(const PlanPicture& drawn, const PicturePath& path, const RouteRun& run);

// The LineString of a route file as points of the plane of `coordinates`,
// for checking a route against the run. Raises EPlanError.
std::vector<PlanPoint> readPlanRoute(const QByteArray& bytes, const PlanCoordinates& coordinates,
                                     const QString& fileName);
