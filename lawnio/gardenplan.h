#pragma once

#include "core/errors.h"
#include "core/lawnpicture.h"
#include "core/picturepixel.h"
#include "core/zonemap.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A point of a plan on its local plane: metres east (x) and north (y).
struct PlanPoint {
    double x = 0;
    double y = 0;
};

// A polygon: its outer ring first, then its holes; each ring closed (its
// last point is its first).
struct PlanPolygon {
    std::vector<std::vector<PlanPoint>> rings;
};

struct PlanZone {
    std::string name;
    PlanPolygon area;
};

// How a plan's file gives its points: longitude and latitude (WGS 84),
// projected onto the plane tangent to the ellipsoid at an origin, or metres.
struct PlanCoordinates {
    bool lonLat = false;  // the file's coordinates are longitude and latitude
    double originLat = 0; // degrees: the tangent plane's origin, with lonLat
    double originLon = 0;

    // A point of the plane in the file's coordinates: [lon, lat] or [x, y].
    std::array<double, 2> toFile(PlanPoint p) const;
    // And back.
    PlanPoint fromFile(std::array<double, 2> file) const;
};

// A garden plan read from a GeoJSON FeatureCollection: its shapes in metres
// on a local plane. Longitude and latitude (WGS 84) are projected onto the
// plane tangent to the ellipsoid at the centre of the lawn's bounding box;
// a plan with the top-level member "units": "m" is in metres already.
struct GardenPlan {
    PlanCoordinates coordinates;
    std::vector<PlanPolygon> lawns;
    std::vector<PlanPolygon> obstacles;
    std::optional<PlanPoint> station;
    std::optional<PlanPoint> start; // where the mower is placed
    std::vector<std::vector<PlanPoint>> guides;
    std::vector<PlanZone> zones;

    std::array<double, 2> toFile(PlanPoint p) const { return coordinates.toFile(p); }
};

// A plan the program cannot use. The message names the file and says
// where: "<file>: 3:17: ..." where the JSON parser can tell the line and
// column, else the member at fault ("features[2].geometry.coordinates[0][4]").
class EPlanError : public EFOpenError {
public:
    using EFOpenError::EFOpenError;
};

// Plans wider or taller than this are refused: far beyond a garden, where
// a single tangent plane no longer stands for the ground.
inline constexpr double MaxPlanMetres = 5000;
// The most vertices of all the plan's shapes together.
inline constexpr std::int64_t MaxPlanVertices = 100000;

// Is `name` a plan rather than a picture (it ends .geojson or .json)?
bool isPlanFileName(const QString& name);

// Reads and checks a plan: every polygon simple (no ring crosses or touches
// itself or another ring of its polygon; holes inside the outer ring),
// coordinates finite numbers in range, a lawn of some area, the station
// and the start on the lawn, within MaxPlanMetres and MaxPlanVertices. The
// file is refused unread when it is larger than a twelfth of the memory a
// picture of `maxPixels` pixels takes (four bytes a pixel), so that the
// file and its JSON tree (up to about ten bytes a byte) stay within it; at
// least 1 MB. Raises EPlanError, or EFOpenError when the file cannot be
// opened.
GardenPlan readGardenPlan(const QString& fileName, std::int64_t maxPixels = DefaultMaxPixels);
// The same from bytes in memory; `fileName` is only for the messages.
GardenPlan parseGardenPlan(const QByteArray& bytes, const QString& fileName);

// A plan drawn as a lawn picture, and where the picture lies on the plane.
struct PlanPicture {
    LawnPicture picture;
    double resolution = 0; // metres a pixel
    PlanPoint topLeft;     // the picture's top left corner on the plane
    PlanCoordinates coordinates; // the plan's, for going back to its file
    long double width = 0; // metres: the picture's width, pixels times the resolution
    std::optional<PicturePixel> station;
    std::optional<PicturePixel> start;
    // The guide wires' vertices, in pixels (from the station where the plan
    // starts one there).
    std::vector<std::vector<PicturePixel>> guides;
    // The zones, pixel by pixel: each lawn pixel whose centre lies in a
    // zone (the first that holds it) is labelled with it.
    ZoneMap zones;

    // The plane's point at picture position (x, y) (pixels, the centre of
    // pixel (0, 0) at 0, 0), and back.
    PlanPoint planPoint(long double x, long double y) const;
    PicturePixel pixelAt(PlanPoint p) const;
};

// The size in pixels a plan's picture takes at `resolution` metres a pixel
// and `scale` (see rasterisePlan).
std::array<std::int64_t, 2> planPictureSize(const GardenPlan& plan, double resolution,
                                            double scale = 1);

// Draws `plan` at `resolution` metres a pixel, first scaled by `scale`
// about the centre of the lawn's bounding box (the capacity search tries
// other areas of one garden so, at one pixel size). The picture covers the
// lawn's bounding box, centred on it. A pixel is lawn (`lawnColor`) when
// its centre lies inside a lawn polygon and outside every obstacle, else
// black: no shades between. ELawnTooLarge, before any pixel memory is
// taken, when the picture would be more than `maxPixels` pixels; EPlanError
// when the resolution is not a positive finite number, or the station or
// the start falls on no lawn pixel.
PlanPicture rasterisePlan(const GardenPlan& plan, double resolution, const QString& fileName,
                          std::int64_t maxPixels = DefaultMaxPixels, double scale = 1,
                          TGraphicsColor lawnColor = 0x28AA28);

// The area of lawn less obstacles in m^2, by the shoelace formula.
double planLawnArea(const GardenPlan& plan);
