/*
 * Turns a mower's path into GeoJSON text and reads such text back for comparison. Writing goes
 * from picture position to plan point to file coordinates; reading undoes only the second step, so
 * the points it gives lie in the plan's plane, not in picture pixels. Nothing is kept between
 * calls: the reader must be handed the same coordinates the route was written with.
 */
#include "lawnio/planroute.h"

#include "lawnio/lawnfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

QByteArray planRouteGeoJson(const PlanPicture& drawn, const PicturePath& path, const RouteRun& run)
{
    // Written to a micrometre, or a ten-billionth of a degree (about
    // 0.01 mm): no digits of the arithmetic's rounding.
    const double unit = drawn.coordinates.lonLat ? 1e10 : 1e6;
    // In metres, 1.23456789 becomes round(1234567.89) / 1e6 = 1.234568. An empty path leaves this
    // array empty, and readPlanRoute refuses such a file.
    QJsonArray line;
    for (const auto& [x, y] : path) {
        const std::array<double, 2> p = drawn.coordinates.toFile(drawn.planPoint(x, y));
        line.append(QJsonArray{std::round(p[0] * unit) / unit, std::round(p[1] * unit) / unit});
    }
    if (line.size() == 1)
        line.append(line.first());
    const QJsonObject feature{
        {"type", "Feature"},
        {"properties", QJsonObject{{"strategy", QString::fromStdString(run.strategy)},
                                   {"seed", static_cast<qint64>(run.seed)},
                                   {"time", static_cast<double>(run.time)}}},
        {"geometry", QJsonObject{{"type", "LineString"}, {"coordinates", line}}}};
    QJsonObject collection{{"type", "FeatureCollection"}, {"features", QJsonArray{feature}}};
    if (!drawn.coordinates.lonLat)
        collection.insert("units", "m");
    return QJsonDocument(collection).toJson(QJsonDocument::Compact) + "\n";
}

std::vector<PlanPoint> readPlanRoute(const QByteArray& bytes, const PlanCoordinates& coordinates,
                                     const QString& fileName)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A missing or mistyped step in this chain gives an undefined value and in the end an empty
    // array, so the one test below covers them all. Only the first feature is read.
    const QJsonArray line = document.object()
                                .value("features")[0]
                                .toObject()
                                .value("geometry")
                                .toObject()
                                .value("coordinates")
                                .toArray();
    if (error.error != QJsonParseError::NoError || line.isEmpty())
        throw EPlanError(quoted(fileName) + ": not a route (a FeatureCollection of a LineString)");
    std::vector<PlanPoint> points;
    for (const QJsonValue& p : line)
        points.push_back(coordinates.fromFile({p[0].toDouble(), p[1].toDouble()}));
    return points;
}
