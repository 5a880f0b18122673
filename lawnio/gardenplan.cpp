/*
 * Turns the GeoJSON text of a garden plan into a checked GardenPlan in metres, and draws such a
 * plan as a picture of lawn and obstacle pixels. Reading runs in a fixed order: bound the size,
 * parse the JSON, collect the features, project longitude and latitude onto a plane, then check
 * shapes and positions there. Drawing sizes the picture from the lawn's bounding box and fills it
 * row by row from the polygons' edges, then places station, start, guides and zones on the same
 * pixel grid. Bad input is raised as an exception naming the file; positions in messages are
 * turned back into the file's own coordinates.
 */
#include "lawnio/gardenplan.h"

#include "lawnio/lawnfile.h"

#include <GeographicLib/LocalCartesian.hpp>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace {

// Ten significant digits without trailing zeros: 0.05 gives "0.05" and 1e7 gives "10000000". Fit
// for messages, not for writing a value that must be read back bit for bit.
std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string position(std::array<double, 2> p)
{
    return "[" + number(p[0]) + ", " + number(p[1]) + "]";
}

// Reads one plan; `fail` raises the error with the file's name in front.
class PlanReader {
public:
    explicit PlanReader(const QString& fileName) : file_(quoted(fileName)) {}

    // `where` is a path into the JSON, such as "features[3].geometry.type", and is left out with
    // its colon when empty. Since this never returns, the code after a call may rely on the
    // condition just tested.
    [[noreturn]] void fail(const std::string& where, const std::string& what) const
    {
        throw EPlanError(file_ + ": " + (where.empty() ? "" : where + ": ") + what);
    }

    // The order of steps matters. The units are settled before any feature, because point() picks
    // its range check by them, and project() runs before check(), whose limits are in metres. The
    // plan is moved out at the end, so one reader serves for one plan.
    GardenPlan read(const QByteArray& bytes)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError) {
            // The offset becomes a line and a column, both from 1, the column counted in bytes.
            // For "{\n x" and offset 3, one newline lies before it, so the line is 2; the line
            // starts at byte 2, so the column is 3 - 2 + 1 = 2. Without a newline, lastIndexOf
            // gives -1 and the line starts at 0.
            const qsizetype offset = std::clamp<qsizetype>(error.offset, 0, bytes.size());
            const QByteArrayView before(bytes.constData(), offset);
            const qsizetype line = before.count('\n') + 1;
            const qsizetype lineStart = before.lastIndexOf('\n') + 1;
            throw EPlanError(file_ + ": " + std::to_string(line) + ":" +
                             std::to_string(offset - lineStart + 1) + ": not JSON: " +
                             error.errorString().toStdString());
        }
        if (!document.isObject())
            fail("", "not a GeoJSON FeatureCollection (the top level is not an object)");
        const QJsonObject root = document.object();
        if (root.value("type") != QJsonValue("FeatureCollection"))
            fail("type", "not a GeoJSON FeatureCollection (\"type\" is not \"FeatureCollection\")");
        // The mere presence of "units" makes the plan a metric one, and any value but "m" is
        // refused, null included. Without it positions are longitude and latitude.
        if (root.contains("units")) {
            if (root.value("units") != QJsonValue("m"))
                fail("units", "the only units a plan may give are \"m\" (metres on a local plane)");
            plan_.coordinates.lonLat = false;
        } else {
            plan_.coordinates.lonLat = true;
        }
        if (!root.value("features").isArray())
            fail("features", "missing or not an array");
        const QJsonArray features = root.value("features").toArray();
        for (qsizetype i = 0; i < features.size(); ++i)
            feature(features[i], "features[" + std::to_string(i) + "]");
        // Must come before project(), which takes its origin from the lawns' outer rings and would
        // have nothing to centre on.
        if (plan_.lawns.empty())
            fail("features", "no Feature of kind \"lawn\": the plan has no lawn");
        if (plan_.coordinates.lonLat)
            project();
        check();
        return std::move(plan_);
    }

private:
    // A station or start together with the path of its feature, so that check() can still say
    // which feature is off the lawn after parsing is over. The point is a copy of the one in the
    // plan, and project() has to refresh it.
    struct Placed {
        std::string where;
        PlanPoint point;
    };

    void feature(const QJsonValue& value, const std::string& where)
    {
        if (!value.isObject())
            fail(where, "not a GeoJSON Feature (not an object)");
        const QJsonObject object = value.toObject();
        if (object.value("type") != QJsonValue("Feature"))
            fail(where + ".type", "not a GeoJSON Feature (\"type\" is not \"Feature\")");
        // A missing or null "properties" turns into an empty object here, so that it ends in the
        // message about the missing kind below.
        const QJsonObject properties = object.value("properties").toObject();
        const QJsonValue kindValue = properties.value("kind");
        if (!kindValue.isString())
            fail(where + ".properties.kind",
                 "missing or not text: each Feature needs a kind (lawn, obstacle, station, "
                 "start, guide, zone)");
        const std::string kind = kindValue.toString().toStdString();
        static const char* const Kinds[] = {"lawn", "obstacle", "station", "start", "guide", "zone"};
        if (std::find(std::begin(Kinds), std::end(Kinds), kind) == std::end(Kinds))
            fail(where + ".properties.kind",
                 "unknown kind \"" + kind + "\" (lawn, obstacle, station, start, guide, zone)");
        if (!object.value("geometry").isObject())
            fail(where + ".geometry", "missing or not an object");
        const QJsonObject geometry = object.value("geometry").toObject();
        const std::string type = geometry.value("type").toString().toStdString();
        const QJsonValue coordinates = geometry.value("coordinates");
        const std::string at = where + ".geometry.coordinates";
        // Always throws, by way of fail(), so the branches below go on only with the geometry type
        // they asked for.
        const auto needs = [&](const char* types) {
            fail(where + ".geometry.type", "\"" + type + "\" where a " + kind + " needs a " + types);
        };
        if (kind == "lawn" || kind == "obstacle") {
            // Lawns and obstacles share one path: the parts of a MultiPolygon are added as
            // separate polygons of the same list, each with its own path for messages.
            std::vector<PlanPolygon>& into = kind == "lawn" ? plan_.lawns : plan_.obstacles;
            const auto add = [&](const QJsonValue& coordinates, const std::string& where) {
                into.push_back(polygon(coordinates, where));
                polygonWhere_.push_back({&into, into.size() - 1, where});
            };
            if (type == "Polygon") {
                add(coordinates, at);
            } else if (type == "MultiPolygon") {
                const QJsonArray parts = array(coordinates, at);
                if (parts.isEmpty())
                    fail(at, "a MultiPolygon needs a polygon");
                for (qsizetype p = 0; p < parts.size(); ++p)
                    add(parts[p], at + "[" + std::to_string(p) + "]");
            } else {
                needs("Polygon or MultiPolygon");
            }
        } else if (kind == "station" || kind == "start") {
            if (type != "Point")
                needs("Point");
            std::optional<PlanPoint>& into = kind == "station" ? plan_.station : plan_.start;
            // Tested before the position is read, so a second station is reported as such even
            // when its coordinates are bad too.
            if (into)
                fail(where, "a second " + kind + ": a plan has at most one");
            into = point(coordinates, at);
            (kind == "station" ? station_ : start_) = Placed{where, *into};
        } else if (kind == "guide") {
            if (type != "LineString")
                needs("LineString");
            const QJsonArray points = array(coordinates, at);
            if (points.size() < 2)
                fail(at, "a guide wire needs two positions or more");
            std::vector<PlanPoint> line;
            for (qsizetype k = 0; k < points.size(); ++k)
                line.push_back(point(points[k], at + "[" + std::to_string(k) + "]"));
            // Unlike a ring, a guide keeps repeated positions; nothing later needs its edges to
            // have a length.
            plan_.guides.push_back(std::move(line));
        } else { // a zone
            if (type != "Polygon")
                needs("Polygon");
            const QJsonValue name = properties.value("name");
            if (!name.isString() || name.toString().isEmpty())
                fail(where + ".properties.name", "a zone needs a name");
            // The zone and its path are appended together, so that entry z of zoneWhere_ belongs
            // to zone z of the plan. Names are not compared with each other: two zones may share
            // one.
            plan_.zones.push_back({name.toString().toStdString(), polygon(coordinates, at)});
            zoneWhere_.push_back(at);
        }
    }

    QJsonArray array(const QJsonValue& value, const std::string& where) const
    {
        if (!value.isArray())
            fail(where, "not an array");
        return value.toArray();
    }

    // Relies on coordinates.lonLat being set. A third value, the height, must be a number like the
    // others but is then dropped.
    PlanPoint point(const QJsonValue& value, const std::string& where)
    {
        const QJsonArray p = array(value, where);
        if (p.size() < 2 || p.size() > 3)
            fail(where, "a position is two numbers (or three, with a height)");
        for (qsizetype k = 0; k < p.size(); ++k)
            if (!p[k].isDouble())
                fail(where + "[" + std::to_string(k) + "]", "not a number");
        const double x = p[0].toDouble(), y = p[1].toDouble();
        if (!std::isfinite(x) || !std::isfinite(y))
            fail(where, "not a finite number");
        if (plan_.coordinates.lonLat) {
            if (!(x >= -180 && x <= 180))
                fail(where + "[0]", "longitude " + number(x) + " is outside -180..180");
            if (!(y >= -90 && y <= 90))
                fail(where + "[1]", "latitude " + number(y) + " is outside -90..90");
        } else {
            constexpr double MaxMetres = 1e7;
            if (std::abs(x) > MaxMetres || std::abs(y) > MaxMetres)
                fail(where, position({x, y}) + " is outside -10000000..10000000 metres");
        }
        // Counted over the whole plan as positions are read, before polygon() drops repeats, so a
        // ring's closing position and repeated ones count as well.
        if (++vertices_ > MaxPlanVertices)
            fail(where, "more than " + std::to_string(MaxPlanVertices) +
                            " positions in the plan: the most a plan may hold");
        return {x, y};
    }

    // The rings come back closed, first position equal to last, and without equal neighbours. The
    // loops over edges elsewhere run from k to k + 1 and stop before the last position, so they
    // depend on that closing position being stored.
    PlanPolygon polygon(const QJsonValue& value, const std::string& where)
    {
        const QJsonArray rings = array(value, where);
        if (rings.isEmpty())
            fail(where, "a polygon needs an outer ring");
        PlanPolygon polygon;
        for (qsizetype r = 0; r < rings.size(); ++r) {
            const std::string at = where + "[" + std::to_string(r) + "]";
            const QJsonArray points = array(rings[r], at);
            // Compared as JSON values, so a height takes part: [0, 0, 1] and [0, 0, 2] do not
            // close a ring. An empty ring passes here and is caught by the count below.
            if (!points.isEmpty() && points.first() != points.last())
                fail(at, "the ring is not closed: its last position is not its first");
            std::vector<PlanPoint> ring;
            for (qsizetype k = 0; k < points.size(); ++k) {
                const PlanPoint p = point(points[k], at + "[" + std::to_string(k) + "]");
                // A position repeated (as recorders write when standing
                // still) adds no edge.
                if (ring.empty() || p.x != ring.back().x || p.y != ring.back().y)
                    ring.push_back(p);
            }
            // Counted after repeats are dropped. A triangle given as A, A, B, C, A becomes A, B,
            // C, A and passes with 4; A, B, B, A becomes A, B, A and fails with 3.
            if (ring.size() < 4)
                fail(at, "a ring needs four different positions or more (the last one its first)");
            polygon.rings.push_back(std::move(ring));
        }
        return polygon;
    }

    // Longitude and latitude to metres on the plane tangent at the centre
    // of the lawn's bounding box.
    void project()
    {
        // Starts from the far ends of the allowed ranges, so that the first position replaces
        // them. Outer rings suffice, since check() later refuses a hole that lies outside its own.
        double west = 180, east = -180, south = 90, north = -90;
        for (const PlanPolygon& lawn : plan_.lawns)
            for (const PlanPoint& p : lawn.rings.front()) {
                west = std::min(west, p.x);
                east = std::max(east, p.x);
                south = std::min(south, p.y);
                north = std::max(north, p.y);
            }
        plan_.coordinates.originLon = (west + east) / 2;
        plan_.coordinates.originLat = (south + north) / 2;
        const GeographicLib::LocalCartesian plane(plan_.coordinates.originLat, plan_.coordinates.originLon, 0);
        // The file puts longitude first, GeographicLib takes latitude first, hence p.y before p.x.
        // The height z above or below the tangent plane is dropped. Everything in the plan that
        // holds a position has to pass through here exactly once; a new kind of feature needs its
        // own line below.
        const auto onPlane = [&](PlanPoint& p) {
            double x = 0, y = 0, z = 0;
            plane.Forward(p.y, p.x, 0, x, y, z);
            p = {x, y};
        };
        const auto polygons = [&](std::vector<PlanPolygon>& list) {
            for (PlanPolygon& polygon : list)
                for (auto& ring : polygon.rings)
                    for (PlanPoint& p : ring)
                        onPlane(p);
        };
        polygons(plan_.lawns);
        polygons(plan_.obstacles);
        for (PlanZone& zone : plan_.zones)
            for (auto& ring : zone.area.rings)
                for (PlanPoint& p : ring)
                    onPlane(p);
        for (auto& line : plan_.guides)
            for (PlanPoint& p : line)
                onPlane(p);
        for (auto* p : {&plan_.station, &plan_.start})
            if (*p)
                onPlane(**p);
        // The copies kept for messages were taken before the projection. Left in degrees, they
        // would be tested against a lawn in metres and reported off it.
        if (station_)
            station_->point = *plan_.station;
        if (start_)
            start_->point = *plan_.start;
    }

    void check()
    {
        // The extent first: the tests after it may take long on a plan far
        // beyond a garden.
        double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
        const auto take = [&](const PlanPoint& p) {
            west = std::min(west, p.x);
            east = std::max(east, p.x);
            south = std::min(south, p.y);
            north = std::max(north, p.y);
        };
        for (const auto* list : {&plan_.lawns, &plan_.obstacles})
            for (const PlanPolygon& polygon : *list)
                for (const auto& ring : polygon.rings)
                    std::for_each(ring.begin(), ring.end(), take);
        for (const PlanZone& zone : plan_.zones)
            for (const auto& ring : zone.area.rings)
                std::for_each(ring.begin(), ring.end(), take);
        for (const auto& line : plan_.guides)
            std::for_each(line.begin(), line.end(), take);
        for (const auto* p : {&plan_.station, &plan_.start})
            if (*p)
                take(**p);
        // One box around lawns, obstacles, zones, guides, station and start: a guide wire that
        // strays far off makes the plan too large just as a lawn would. A plan of exactly the
        // limit passes.
        if (east - west > MaxPlanMetres || north - south > MaxPlanMetres)
            fail("", "the plan is " + number(east - west) + " x " + number(north - south) +
                         " m; a plan may be at most " + number(MaxPlanMetres) + " m across");

        // Shapes come before the area and the positions, because both of those take it for granted
        // that no ring crosses itself and that holes lie within their outer ring.
        for (const PolygonWhere& p : polygonWhere_)
            checkSimple((*p.list)[p.index], p.where);
        for (std::size_t z = 0; z < plan_.zones.size(); ++z)
            checkSimple(plan_.zones[z].area, zoneWhere_[z]);
        if (planLawnArea(plan_) <= 0)
            fail("features", "the lawn has no area once the obstacles are taken out");
        // Tested in metres, but reported through toFile(), so that the reader of the message finds
        // the numbers of the file again.
        for (const auto* placed : {&station_, &start_})
            if (*placed && !onLawn((*placed)->point))
                fail((*placed)->where, std::string("the ") +
                                           (placed == &station_ ? "station" : "start") + " " +
                                           position(plan_.toFile((*placed)->point)) +
                                           " is not on the lawn");
    }

    // Inside the lawn and outside every obstacle.
    bool onLawn(PlanPoint p) const;

    void checkSimple(const PlanPolygon& polygon, const std::string& where) const;

    // A polygon's place in its list rather than a pointer to it: the list grows while features are
    // read and may move its polygons. The pointer to the list itself holds, since that is a member
    // of plan_.
    struct PolygonWhere {
        std::vector<PlanPolygon>* list;
        std::size_t index;
        std::string where;
    };

    std::string file_;
    GardenPlan plan_;
    std::int64_t vertices_ = 0;
    // Set together with plan_.station and plan_.start, and empty when those are.
    std::optional<Placed> station_, start_;
    std::vector<PolygonWhere> polygonWhere_;
    std::vector<std::string> zoneWhere_;
};

// Even-odd over all the rings: inside the outer ring and no hole.
bool insidePolygon(const PlanPolygon& polygon, PlanPoint p)
{
    bool inside = false;
    for (const auto& ring : polygon.rings)
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
            // Counts the edges that a ray from p to the right crosses. An edge covers its lower
            // end but not its upper one, so a vertex on the ray is not counted twice, and level
            // edges drop out before the division by b.y - a.y. In the square from (0,0) to (4,4),
            // the point (2,2) meets just the edge at x = 4, one crossing, and is inside. A point
            // on the left or lower side counts as inside, on the right or upper side as outside,
            // the same rule that rasterisePlan fills by.
            const PlanPoint a = ring[k], b = ring[k + 1];
            if ((a.y <= p.y) != (b.y <= p.y) &&
                p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                inside = !inside;
        }
    return inside;
}

bool PlanReader::onLawn(PlanPoint p) const
{
    const auto in = [p](const PlanPolygon& polygon) { return insidePolygon(polygon, p); };
    return std::any_of(plan_.lawns.begin(), plan_.lawns.end(), in) &&
           std::none_of(plan_.obstacles.begin(), plan_.obstacles.end(), in);
}

// The sign of the turn a -> b -> c, in 80 bits.
int orientation(PlanPoint a, PlanPoint b, PlanPoint c)
{
    // Positive for a turn to the left: (0,0), (1,0), (1,1) gives 1 * 1 - 0 * 1 = 1. checkSimple
    // may swap x and y, which flips the sign of every turn, so callers there may use only whether
    // turns differ or are 0, not which way they go.
    const long double v = (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
                          (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
    return (v > 0) - (v < 0);
}

// Looks at the bounding box of ab alone, so it answers rightly only for a p already known to lie
// on the line through a and b, as when orientation() gave 0.
bool onSegment(PlanPoint a, PlanPoint b, PlanPoint p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Do the closed segments ab and cd share a point?
bool segmentsMeet(PlanPoint a, PlanPoint b, PlanPoint c, PlanPoint d)
{
    // When the ends of each segment lie strictly on opposite sides of the other, they cross.
    // Otherwise they can share a point only where an end of one lies on the other: for (0,0)-(4,0)
    // and (2,0)-(2,3), o1 is 0 and (2,0) lies within the first, so they meet. Overlapping segments
    // on one line are found the same way.
    const int o1 = orientation(a, b, c), o2 = orientation(a, b, d);
    const int o3 = orientation(c, d, a), o4 = orientation(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return (o1 == 0 && onSegment(a, b, c)) || (o2 == 0 && onSegment(a, b, d)) ||
           (o3 == 0 && onSegment(c, d, a)) || (o4 == 0 && onSegment(c, d, b));
}

double ringArea(const std::vector<PlanPoint>& ring)
{
    // Twice the signed area, positive for a ring that runs anticlockwise. The square (0,0), (2,0),
    // (2,2), (0,2), (0,0) sums to 0 + 4 + 4 + 0 = 8, so its area is 4. The sign follows the
    // direction, which the file is free to choose, so callers take the absolute value or compare
    // with 0.
    long double twice = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        twice += static_cast<long double>(ring[k].x) * ring[k + 1].y -
                 static_cast<long double>(ring[k + 1].x) * ring[k].y;
    return static_cast<double>(twice / 2);
}

// Pairs of edges whose ranges overlap that one polygon's check compares at
// most: half a second or so. Only an outline far beyond a garden's (tens of
// thousands of long edges side by side) needs more.
constexpr std::uint64_t MaxEdgePairs = 100000000;

// No edge of the polygon meets another but its neighbours, and those only
// at the vertex they share; every ring has an area and every hole lies in
// the outer ring. Edges are swept in the order of their low ends along the
// axis they spread least along, so that only those whose ranges overlap
// are compared.
void PlanReader::checkSimple(const PlanPolygon& original, const std::string& where) const
{
    double spread[2] = {0, 0}; // the edges' lengths along x and y, over the polygon's extent
    double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
    for (const auto& ring : original.rings)
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
            spread[0] += std::abs(ring[k + 1].x - ring[k].x);
            spread[1] += std::abs(ring[k + 1].y - ring[k].y);
            low[0] = std::min(low[0], ring[k].x);
            high[0] = std::max(high[0], ring[k].x);
            low[1] = std::min(low[1], ring[k].y);
            high[1] = std::max(high[1], ring[k].y);
        }
    // Summed length over extent is how many edges lie side by side on average along an axis; the
    // two quotients are multiplied out so that an extent of 0 divides nothing. In a 100 x 100 m
    // comb with 5000 m of edges along x and 200 m along y the averages are 50 and 2, and the sweep
    // goes along y.
    const bool alongY = spread[1] * (high[0] - low[0]) < spread[0] * (high[1] - low[1]);
    // With x and y exchanged, the sweep below can be written for x alone. Rings and indices stay
    // the same, which lets messages take their positions from `original`.
    PlanPolygon swapped;
    if (alongY)
        for (const auto& ring : original.rings) {
            swapped.rings.emplace_back();
            for (const PlanPoint& p : ring)
                swapped.rings.back().push_back({p.y, p.x});
        }
    const PlanPolygon& polygon = alongY ? swapped : original;
    std::uint64_t compared = 0;

    struct Edge {
        double left, right;
        std::uint32_t ring, index; // from position `index` to index + 1 of `ring`
    };
    std::vector<Edge> edges;
    for (std::size_t r = 0; r < polygon.rings.size(); ++r) {
        const auto& ring = polygon.rings[r];
        for (std::size_t k = 0; k + 1 < ring.size(); ++k)
            edges.push_back({std::min(ring[k].x, ring[k + 1].x), std::max(ring[k].x, ring[k + 1].x),
                             static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(k)});
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.left < b.left; });
    const auto at = [&](const Edge& e, int end) { return polygon.rings[e.ring][e.index + end]; };
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        const PlanPoint a = at(e, 0), b = at(e, 1);
        // The edges are sorted by their left ends, so the first one that starts beyond e.right
        // ends the search: all after it start further right still. Equality counts as overlap,
        // since edges that merely touch must be found too.
        for (std::size_t j = i + 1; j < edges.size() && edges[j].left <= e.right; ++j) {
            if (++compared > MaxEdgePairs)
                fail(where, "the outline is too intricate to check: more than " +
                                std::to_string(MaxEdgePairs) +
                                " pairs of its edges lie side by side");
            const Edge& f = edges[j];
            const PlanPoint c = at(f, 0), d = at(f, 1);
            if (std::max(std::min(a.y, b.y), std::min(c.y, d.y)) >
                std::min(std::max(a.y, b.y), std::max(c.y, d.y)))
                continue;
            // A closed ring of n positions has n - 1 edges, the last with index n - 2: 2 for a
            // triangle's 4 positions. That edge and edge 0 are neighbours as well, through the
            // ring's first position.
            const std::size_t last = polygon.rings[e.ring].size() - 2; // the ring's last edge
            bool meets;
            if (e.ring == f.ring && (e.index + 1 == f.index || f.index + 1 == e.index ||
                                     (e.index == 0 && f.index == last) ||
                                     (f.index == 0 && e.index == last))) {
                // Neighbours share one end: they go wrong only by doubling
                // back along each other, or by being one point.
                const bool eFirst = e.index + 1 == f.index || (e.index == last && f.index == 0);
                // The sort may hand over the pair in either order. When e comes first along the
                // ring they share e's end b, otherwise e's start a; the other two ends are then
                // the far ones.
                const PlanPoint shared = eFirst ? b : a;
                const PlanPoint eOther = eFirst ? a : b;
                const PlanPoint fOther = eFirst ? d : c;
                // polygon() has dropped equal neighbours, but positions that differ in degrees may
                // still fall together on the plane.
                const bool point = (a.x == b.x && a.y == b.y) || (c.x == d.x && c.y == d.y);
                // On one line, a positive dot product means that both far ends lie on the same
                // side of the shared one. (0,0), (4,0), (1,0) gives -4 * -3 = 12 and doubles back;
                // (0,0), (4,0), (6,0) gives -4 * 2 = -8, runs straight on and is allowed.
                meets = point || (orientation(eOther, shared, fOther) == 0 &&
                                  ((eOther.x - shared.x) * (fOther.x - shared.x) +
                                       (eOther.y - shared.y) * (fOther.y - shared.y) >
                                   0));
            } else {
                meets = segmentsMeet(a, b, c, d);
            }
            if (meets) {
                const auto edge = [&](const Edge& g) {
                    return "[" + std::to_string(g.ring) + "][" + std::to_string(g.index) + "] to [" +
                           std::to_string(g.index + 1) + "] " +
                           position(plan_.toFile(original.rings[g.ring][g.index])) + " - " +
                           position(plan_.toFile(original.rings[g.ring][g.index + 1]));
                };
                // Named in the order of the file, whatever order the sweep met them in.
                const Edge& first = e.ring < f.ring || (e.ring == f.ring && e.index < f.index) ? e : f;
                const Edge& second = &first == &e ? f : e;
                fail(where, "the polygon crosses or touches itself: its edge " + edge(first) +
                                " meets its edge " + edge(second));
            }
        }
    }
    for (std::size_t r = 0; r < polygon.rings.size(); ++r)
        if (ringArea(polygon.rings[r]) == 0)
            fail(where + "[" + std::to_string(r) + "]", "the ring has no area");
    // One vertex decides for the whole hole, because the sweep above has shown that no edge of it
    // meets the outer ring. This must therefore stay after the sweep.
    for (std::size_t r = 1; r < polygon.rings.size(); ++r)
        if (!insidePolygon(PlanPolygon{{polygon.rings.front()}}, polygon.rings[r].front()))
            fail(where + "[" + std::to_string(r) + "]", "the hole lies outside its outer ring");
}

QByteArray readBounded(const QString& fileName, std::int64_t maxPixels)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Unable to open file " + quoted(fileName));
    // Qt's JSON tree of a file of numbers packed densely takes about ten
    // bytes a byte of it: with the file's own bytes, a twelfth of the
    // picture's four bytes a pixel keeps the whole within the picture.
    const qint64 limit =
        std::max<qint64>(1 << 20, std::min<std::int64_t>(maxPixels, INT64_MAX / 4) * 4 / 12);
    // Refuses a large file before reading it. A pipe has no size to ask for, and a file may grow
    // meanwhile, so the read below asks for one byte more than the limit and takes that byte as
    // the sign of too much.
    if (!file.isSequential() && file.size() > limit)
        throw EPlanError(quoted(fileName) + " is " + std::to_string(file.size()) +
                         " bytes; a plan may be at most " + std::to_string(limit) +
                         " bytes (a picture of the pixel budget)");
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        throw EPlanError(quoted(fileName) + " is more than " + std::to_string(limit) +
                         " bytes; a plan may be at most that (a picture of the pixel budget)");
    // A failed read returns fewer bytes or none; without this a cut-off file would be reported as
    // bad JSON.
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError("Unable to read file " + quoted(fileName) + ": " +
                          file.errorString().toStdString());
    return bytes;
}

} // namespace

// Back to the file's order, longitude before latitude. The point is taken to lie on the tangent
// plane itself and the height found is dropped, so a position comes back close to what was read,
// not bit for bit.
std::array<double, 2> PlanCoordinates::toFile(PlanPoint p) const
{
    if (!lonLat)
        return {p.x, p.y};
    const GeographicLib::LocalCartesian plane(originLat, originLon, 0);
    double lat = 0, lon = 0, h = 0;
    plane.Reverse(p.x, p.y, 0, lat, lon, h);
    return {lon, lat};
}

// Has to map a position just as PlanReader::project() does, with the same origin and at height 0,
// or points given later would not fit the plan.
PlanPoint PlanCoordinates::fromFile(std::array<double, 2> file) const
{
    if (!lonLat)
        return {file[0], file[1]};
    const GeographicLib::LocalCartesian plane(originLat, originLon, 0);
    double x = 0, y = 0, z = 0;
    plane.Forward(file[1], file[0], 0, x, y, z);
    return {x, y};
}

bool isPlanFileName(const QString& name)
{
    return name.endsWith(".geojson", Qt::CaseInsensitive) ||
           name.endsWith(".json", Qt::CaseInsensitive);
}

// Each call gets a reader of its own, since a reader gives its plan away. The file name serves for
// messages only; nothing is opened here.
GardenPlan parseGardenPlan(const QByteArray& bytes, const QString& fileName)
{
    return PlanReader(fileName).read(bytes);
}

GardenPlan readGardenPlan(const QString& fileName, std::int64_t maxPixels)
{
    try {
        return parseGardenPlan(readBounded(fileName, maxPixels), fileName);
    } catch (const std::bad_alloc&) {
        // Turns running out of memory, whether in the file's bytes, the JSON tree or the plan,
        // into an error that names the file.
        throw EPlanError("Not enough memory to read the plan in file " + quoted(fileName));
    }
}

double planLawnArea(const GardenPlan& plan)
{
    // Absolute values make the result independent of which way the rings run. A 10 x 10 m lawn
    // with a 2 x 2 m hole counts 100 - 4 = 96, and an obstacle of 4 square metres leaves 92.
    const auto area = [](const PlanPolygon& polygon) {
        double a = std::abs(ringArea(polygon.rings.front()));
        for (std::size_t r = 1; r < polygon.rings.size(); ++r)
            a -= std::abs(ringArea(polygon.rings[r]));
        return a;
    };
    double total = 0;
    for (const PlanPolygon& lawn : plan.lawns)
        total += area(lawn);
    for (const PlanPolygon& obstacle : plan.obstacles)
        total -= area(obstacle);
    return total;
}

namespace {

struct Bounds {
    double west, east, south, north;
};

// Spans the outer rings of the lawns alone: obstacles, zones and guides do not widen the picture.
// Without a lawn the infinities would remain, so callers need a plan that has one.
Bounds lawnBounds(const GardenPlan& plan)
{
    Bounds b{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const PlanPolygon& lawn : plan.lawns)
        for (const PlanPoint& p : lawn.rings.front()) {
            b.west = std::min(b.west, p.x);
            b.east = std::max(b.east, p.x);
            b.south = std::min(b.south, p.y);
            b.north = std::max(b.north, p.y);
        }
    return b;
}

// Pixels across `metres` at `resolution`: the nearest whole number, at
// least one. A pixel beyond a picture so centred on the lawn would have its
// centre outside the lawn's bounding box, so none of the lawn is lost; and
// a plan projected from longitude and latitude, whose lengths are whole
// pixels but for the plane's rounding, gets the picture its metre twin gets.
double pixelsAcross(double metres, double resolution)
{
    // At 0.05 m a pixel, 10.03 m are 200.6 pixels and become 201, while 0.02 m are 0.4, round to 0
    // and are raised to 1.
    return std::max(1.0, std::round(metres / resolution));
}

} // namespace

std::array<std::int64_t, 2> planPictureSize(const GardenPlan& plan, double resolution, double scale)
{
    const Bounds b = lawnBounds(plan);
    const double w = pixelsAcross((b.east - b.west) * scale, resolution);
    const double h = pixelsAcross((b.north - b.south) * scale, resolution);
    // Converting a double beyond the range of the integer is undefined, so the size is capped
    // first. The capped value is still far above what a picture can have, and rasterisePlan
    // refuses it.
    constexpr double Most = static_cast<double>(INT64_MAX / 2);
    return {static_cast<std::int64_t>(std::min(w, Most)), static_cast<std::int64_t>(std::min(h, Most))};
}

// The centre of pixel (x, y). Rows count downwards while plan y grows upwards, hence the minus:
// with the top left at (-10, 5) and 0.05 m a pixel, pixel (0, 0) is at (-9.975, 4.975).
PlanPoint PlanPicture::planPoint(long double x, long double y) const
{
    return {static_cast<double>(topLeft.x + (x + 0.5L) * resolution),
            static_cast<double>(topLeft.y - (y + 0.5L) * resolution)};
}

// The inverse of planPoint. Rounding down rather than towards 0 gives a point just left of or
// above the picture -1, not pixel 0. Nothing is clamped, so the caller has to check that the pixel
// is in the picture.
PicturePixel PlanPicture::pixelAt(PlanPoint p) const
{
    return {static_cast<long long>(std::floor((p.x - topLeft.x) / resolution)),
            static_cast<long long>(std::floor((topLeft.y - p.y) / resolution))};
}

PlanPicture rasterisePlan(const GardenPlan& plan, double resolution, const QString& fileName,
                          std::int64_t maxPixels, double scale, TGraphicsColor lawnColor)
{
    if (!(resolution > 0) || !std::isfinite(resolution))
        throw EPlanError(quoted(fileName) + ": the resolution " + number(resolution) +
                         " is not a number of metres a pixel above 0");
    if (!(scale > 0) || !std::isfinite(scale))
        throw EPlanError(quoted(fileName) + ": the scale " + number(scale) +
                         " is not a number above 0");
    // The size is worked out and refused before anything is allocated, as a small resolution can
    // ask for an enormous picture.
    const auto [width, height] = planPictureSize(plan, resolution, scale);
    const auto tooLarge = [&] {
        return ELawnTooLarge(quoted(fileName) + " at " + number(resolution) + " m a pixel is " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " pixels; the limit is " + std::to_string(maxPixels));
    };
    std::int64_t pixels = 0;
    if (width > INT_MAX || height > INT_MAX || __builtin_mul_overflow(width, height, &pixels) ||
        pixels > maxPixels)
        throw tooLarge();

    const Bounds b = lawnBounds(plan);
    const PlanPoint centre{(b.west + b.east) / 2, (b.south + b.north) / 2};
    // Scales about the centre of the lawn's bounding box, which stays where it is: with scale 2
    // and centre (10, 5), (12, 5) goes to (14, 5). The picture lies in these scaled metres, so
    // every plan position must pass through here before it is compared with a pixel.
    const auto scaled = [&](PlanPoint p) {
        return PlanPoint{centre.x + (p.x - centre.x) * scale, centre.y + (p.y - centre.y) * scale};
    };
    PlanPicture out;
    out.resolution = resolution;
    out.coordinates = plan.coordinates;
    // Centres the picture on the lawn, which splits what rounding to whole pixels added or took
    // away: a lawn 10.03 m wide in 201 pixels of 0.05 m, 10.05 m, has 0.01 m to spare on each
    // side.
    out.topLeft = {centre.x - width * resolution / 2, centre.y + height * resolution / 2};
    // The width from the resolution as written ("0.05", not the double
    // nearest to it): 400 pixels of 0.05 m are 20 m to the last bit, as a
    // picture given --width 20 is.
    char written[32];
    const auto end = std::to_chars(written, written + sizeof written, resolution).ptr;
    // Set to the double beforehand, because from_chars leaves its target untouched when it fails.
    long double decimal = resolution;
    std::from_chars(written, end, decimal);
    out.width = static_cast<long double>(width) * decimal;

    // The edges of every polygon, each with the rows whose centres it spans
    // (from y0 included to y1 excluded, y0 < y1).
    struct Edge {
        double x0, y0, x1, y1;
        std::uint32_t polygon; // lawns first, then obstacles
        std::int64_t firstRow, lastRow;
    };
    std::vector<Edge> edges;
    const std::size_t lawns = plan.lawns.size();
    const auto addPolygon = [&](const PlanPolygon& polygon, std::uint32_t id) {
        for (const auto& ring : polygon.rings)
            for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
                PlanPoint a = scaled(ring[k]), c = scaled(ring[k + 1]);
                // A level edge spans no row's centre, and dividing by its height further down
                // would be a division by 0.
                if (a.y == c.y)
                    continue;
                if (a.y > c.y)
                    std::swap(a, c);
                // Row j's centre: topLeft.y - (j + 0.5) * resolution.
                const double top = (out.topLeft.y - c.y) / resolution - 0.5;
                const double bottom = (out.topLeft.y - a.y) / resolution - 0.5;
                // Taken a little too wide, to allow for rounding; the exact test against y0 and y1
                // is made row by row. With the top at 5 and 0.05 m a pixel, an edge from 4.9 down
                // to 4.8 gives 1.5 and 3.5, so rows 1 to 4, of which 2 and 3 have their centres on
                // it. For an edge wholly above or below the picture the clamps leave first > last,
                // and it is dropped.
                const auto first = static_cast<std::int64_t>(std::clamp(std::floor(top), 0.0, double(height)));
                const auto last = static_cast<std::int64_t>(std::clamp(std::ceil(bottom), -1.0, double(height - 1)));
                if (first <= last)
                    edges.push_back({a.x, a.y, c.x, c.y, id, first, last});
            }
    };
    for (std::size_t p = 0; p < lawns; ++p)
        addPolygon(plan.lawns[p], static_cast<std::uint32_t>(p));
    for (std::size_t p = 0; p < plan.obstacles.size(); ++p)
        addPolygon(plan.obstacles[p], static_cast<std::uint32_t>(lawns + p));
    // Lets the row loop take up edges with one index that just moves forward. The active list
    // points into this vector, so it must not change from here on.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });

    LawnPicture::Pixels lawn;
    try {
        // Everything starts as obstacle, and the rows below write just the lawn pixels.
        lawn = LawnPicture::Pixels(static_cast<std::size_t>(pixels), ObstacleColor);
    } catch (const std::bad_alloc&) {
        throw EPlanError("Not enough memory for the picture of " + quoted(fileName) + " (" +
                         std::to_string(width) + " x " + std::to_string(height) + " pixels)");
    }
    std::vector<const Edge*> active;
    std::vector<std::pair<std::uint32_t, double>> crossings; // polygon, x
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    std::size_t next = 0;
    for (std::int64_t j = 0; j < height; ++j) {
        while (next < edges.size() && edges[next].firstRow <= j)
            active.push_back(&edges[next++]);
        std::erase_if(active, [j](const Edge* e) { return e->lastRow < j; });
        const double y = out.topLeft.y - (static_cast<double>(j) + 0.5) * resolution;
        crossings.clear();
        // The test includes y0 and excludes y1, so where two edges join, one of them counts. With
        // closed rings each polygon thus has an even number of crossings in a row, which the
        // pairing below needs.
        for (const Edge* e : active)
            if (e->y0 <= y && y < e->y1)
                crossings.emplace_back(e->polygon, e->x0 + (y - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0));
        // By polygon first, then by x. That groups each polygon's crossings from left to right and
        // puts lawns before obstacles, as the fill requires.
        std::sort(crossings.begin(), crossings.end());
        std::fill(row.begin(), row.end(), 0);
        // Each polygon's crossings pair up into the spans inside it: the
        // pixels whose centre x satisfies from <= x < to. Lawns come first,
        // so that obstacles are cut out of them.
        const auto column = [&](double x) {
            // The first column whose centre is at or right of x. For x 0.12 m from the left at
            // 0.05 m a pixel, 2.4 - 0.5 = 1.9 rounds up to 2, whose centre is at 0.125 m.
            return static_cast<std::int64_t>(
                std::clamp(std::ceil((x - out.topLeft.x) / resolution - 0.5), 0.0, double(width)));
        };
        for (std::size_t k = 0; k < crossings.size();) {
            std::size_t end = k;
            while (end < crossings.size() && crossings[end].first == crossings[k].first)
                ++end;
            const std::uint8_t value = crossings[k].first < lawns ? 1 : 0;
            // Holes need no case of their own, since their edges carry the id of their polygon:
            // crossings at 0, 4, 6 and 10 fill 0 to 4 and 6 to 10 and leave the hole between.
            // Overlapping lawns write 1 twice and so join.
            for (; k + 1 < end; k += 2) {
                const std::int64_t from = column(crossings[k].second);
                const std::int64_t to = column(crossings[k + 1].second);
                std::fill(row.begin() + from, row.begin() + std::max(from, to), value);
            }
            k = end;
        }
        TGraphicsColor* line = lawn.data() + j * width;
        for (std::int64_t i = 0; i < width; ++i)
            if (row[static_cast<std::size_t>(i)])
                line[i] = lawnColor;
    }
    out.picture = LawnPicture(static_cast<int>(width), static_cast<int>(height), std::move(lawn));
    // A lawn narrower than a pixel can slip between the pixel centres, even though its area is
    // above 0.
    if (out.picture.lawnPixels() == 0)
        throw EPlanError(quoted(fileName) + ": the lawn has no pixel at " + number(resolution) +
                         " m a pixel");
    // A position on the lawn in the plan can still fall on a pixel that is not, because a pixel is
    // lawn by its centre: near an edge the two may differ, the more so with large pixels.
    const auto placed = [&](const std::optional<PlanPoint>& p,
                            const char* what) -> std::optional<PicturePixel> {
        if (!p)
            return std::nullopt;
        const PicturePixel at = out.pixelAt(scaled(*p));
        if (out.picture.pixel(at.x, at.y) == ObstacleColor || !out.picture.contains(at.x, at.y))
            throw EPlanError(quoted(fileName) + ": the " + what + " " + position(plan.toFile(*p)) +
                             " falls on pixel " + std::to_string(at.x) + "," + std::to_string(at.y) +
                             ", which is not lawn at " + number(resolution) + " m a pixel");
        return at;
    };
    out.station = placed(plan.station, "station");
    out.start = placed(plan.start, "start");
    for (const std::vector<PlanPoint>& line : plan.guides) {
        std::vector<PicturePixel> guide;
        // Not tested against the lawn: a wire may run across obstacles or out of the picture, so
        // these pixels can be negative or beyond its width and height.
        for (const PlanPoint& p : line)
            guide.push_back(out.pixelAt(scaled(p)));
        out.guides.push_back(std::move(guide));
    }
    if (!plan.zones.empty()) {
        ZoneMap& zones = out.zones;
        zones.width = static_cast<int>(width);
        zones.height = static_cast<int>(height);
        zones.labels.assign(static_cast<std::size_t>(pixels), 0);
        // Keeps z + 1 within the byte of a label, as 0 is taken for no zone.
        const std::size_t count = std::min(plan.zones.size(), ZoneMap::MaxZones);
        std::vector<PlanPolygon> areas;
        for (std::size_t z = 0; z < count; ++z) {
            zones.names.push_back(plan.zones[z].name);
            // A scaled copy made once, rather than scaling each corner again for each pixel.
            PlanPolygon area = plan.zones[z].area;
            for (auto& ring : area.rings)
                for (PlanPoint& p : ring)
                    p = scaled(p);
            areas.push_back(std::move(area));
        }
        for (std::int64_t j = 0; j < height; ++j)
            for (std::int64_t i = 0; i < width; ++i) {
                if (out.picture.pixel(i, j) == ObstacleColor)
                    continue;
                const PlanPoint centre = out.planPoint(static_cast<long double>(i),
                                                       static_cast<long double>(j));
                // The first zone in the order of the file that holds the pixel's centre gets it,
                // so overlapping zones do not count a pixel twice. Lawn pixels in no zone keep
                // label 0, as do all obstacle pixels.
                for (std::size_t z = 0; z < count; ++z)
                    if (insidePolygon(areas[z], centre)) {
                        zones.labels[static_cast<std::size_t>(j * width + i)] =
                            static_cast<std::uint8_t>(z + 1);
                        break;
                    }
            }
    }
    return out;
}
