// Garden plans: read, checked and drawn at the resolution asked. The
// pictures are checked against what a user can work out by hand (a small
// plan drawn as text, the polygons' exact area) and against each other
// (the sample garden in metres and at a longitude and latitude).

#include "core/errors.h"
#include "lawnio/gardenplan.h"
#include "lawnio/lawnfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <string>

namespace {

// QStringLiteral needs a literal at compile time, so the macro has to expand to a quoted string.
// Its uses below append their own "/", so the directory needs no trailing one.
const QString Examples = QStringLiteral(VERDANO_EXAMPLES_DIR);

// A plan in metres of the given features (each a JSON object's text).
QByteArray metrePlan(const QStringList& features)
{
    return ("{\"type\": \"FeatureCollection\", \"units\": \"m\", \"features\": [" +
            features.join(",\n") + "]}")
        .toUtf8();
}

QString feature(const QString& kind, const QString& type, const QString& coordinates,
                const QString& more = {})
{
    // `more` lands straight after the closing quote of the kind, so it has to begin with its own
    // comma, as in `, "name": "x"`. The four-argument arg() fills the places in one pass, so a
    // percent sign in the coordinates is not taken for another place.
    return QString(R"({"type": "Feature", "properties": {"kind": "%1"%4},
                      "geometry": {"type": "%2", "coordinates": %3}})")
        .arg(kind, type, coordinates, more);
}

QString rect(double left, double bottom, double right, double top)
{
    // The result is a whole Polygon "coordinates" value: a list holding one ring,
    // counter-clockwise from the bottom left corner, whose fifth position repeats the first to
    // close it. Inside a MultiPolygon it therefore needs one more pair of brackets around it. The
    // tests' error paths count on this order: [0][1] is the bottom right corner and [0][2] the top
    // right.
    return QString("[[[%1,%2],[%3,%2],[%3,%4],[%1,%4],[%1,%2]]]")
        .arg(left)
        .arg(bottom)
        .arg(right)
        .arg(top);
}

// A ring of `teeth` teeth 9.5 m long side by side, 20 m in all, turned by
// `degrees`: long edges close together, as no garden has.
QString sawtooth(int teeth, double degrees)
{
    // Two teeth unturned give (0.5,0), (10,5), (0.5,10), (10,15), then (0,20), (0,0) and (0.5,0):
    // a zigzag on the right, closed by a straight back at x = 0. A ring thus has 2 * teeth + 3
    // positions, the closing one included.
    const double c = std::cos(degrees / 180 * M_PI), s = std::sin(degrees / 180 * M_PI);
    QString ring = "[[";
    const auto add = [&](double x, double y) {
        // Seventeen significant digits bring a double back unchanged from its text. With fewer,
        // neighbouring teeth thousandths of a metre apart could be rounded onto each other once
        // turned.
        ring += QString("[%1,%2],").arg(x * c - y * s, 0, 'g', 17).arg(x * s + y * c, 0, 'g', 17);
    };
    for (int i = 0; i < teeth; ++i) {
        add(0.5, 20.0 * i / teeth);
        add(10, 20.0 * i / teeth + 10.0 / teeth);
    }
    add(0, 20);
    add(0, 0);
    // Repeats the first position of the loop (i = 0) through the same formula, so the two texts
    // are identical and the ring closes exactly at any angle.
    add(0.5, 0);
    ring.chop(1);
    return ring + "]]";
}

// A 7 x 5 m lawn.
const QString Lawn = feature("lawn", "Polygon", rect(0, 0, 7, 5));

// Gives the refusal's message, or "read" when the plan is accepted; since no expected error begins
// with "read", an accepted plan fails its row and shows why. Exceptions of other types are let
// through and fail the test as well.
QString planError(const QByteArray& bytes)
{
    try {
        parseGardenPlan(bytes, "NAME");
        return "read";
    } catch (const EPlanError& e) {
        return QString::fromStdString(e.what());
    }
}

// The picture as text: '#' black, '.' lawn, anything else '?'.
QStringList asText(const LawnPicture& picture)
{
    // Row 0 is the top of the picture, the greatest y of the plan, so the lists in the tests read
    // like a map with y pointing up. A blended or unexpected colour shows as '?' and cannot pass
    // for either side.
    QStringList rows;
    for (int y = 0; y < picture.height(); ++y) {
        QString row;
        for (int x = 0; x < picture.width(); ++x)
            row += picture.pixel(x, y) == ObstacleColor ? '#'
                   : picture.pixel(x, y) == 0x28AA28    ? '.'
                                                        : '?';
        rows << row;
    }
    return rows;
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot whose name ends in _data is not a
// test but fills the table for its namesake, which then runs once a row. QVERIFY, QCOMPARE and
// QFAIL return from the function they stand in, so checks that later lines depend on have to come
// first.
class TestGardenPlan : public QObject {
    Q_OBJECT

private slots:
    // Each pixel is judged by its centre alone: an obstacle from 2 to 4.5 m
    // covers the centres at 2.5, 3.5 and none at 4.5 (it ends there); one
    // that reaches across half a pixel only covers no centre at all.
    void drawsByPixelCentres()
    {
        const GardenPlan plan = parseGardenPlan(
            metrePlan({Lawn, feature("obstacle", "Polygon", rect(2, 1, 4.5, 3)),
                       feature("obstacle", "Polygon", rect(5.6, 3.6, 6.4, 4.4)),
                       feature("station", "Point", "[0.5, 0.5]"),
                       feature("start", "Point", "[6.9, 4.9]")}),
            "NAME");
        const PlanPicture drawn = rasterisePlan(plan, 1, "NAME");
        QCOMPARE(asText(drawn.picture), QStringList({
                                            ".......",
                                            ".......",
                                            "..##...",
                                            "..##...",
                                            ".......",
                                        }));
        QCOMPARE(drawn.width, 7.0L);
        // The station at y = 0.5 falls in the lowest of five rows, which is row 4 counted from the
        // top; the start at (6.9, 4.9) falls in column 6 of row 0. The inner parentheses keep the
        // comma in the braces from splitting the macro's argument.
        QVERIFY(drawn.station == (PicturePixel{0, 4}));
        QVERIFY(drawn.start == (PicturePixel{6, 0}));
        // The way back from a pixel gives its centre, not its corner: half a metre in from the
        // left and half a metre below the top at y = 5.
        const PlanPoint corner = drawn.planPoint(0, 0);
        QCOMPARE(corner.x, 0.5);
        QCOMPARE(corner.y, 4.5);
    }

    void drawsHolesAndSeveralLawns()
    {
        // A 5 x 5 m lawn with a 3 x 3 m hole; the hole's ring runs clockwise, against the outer
        // one. The second lawn, 1 x 1 m, stands a metre to the right, so column 5 has to come out
        // black although no obstacle is drawn there: what no lawn covers counts as obstacle.
        const QString ringWithHole =
            "[[[0,0],[5,0],[5,5],[0,5],[0,0]], [[1,1],[1,4],[4,4],[4,1],[1,1]]]";
        const GardenPlan plan = parseGardenPlan(
            metrePlan({feature("lawn", "MultiPolygon",
                               "[" + ringWithHole + ", [[[6,0],[7,0],[7,1],[6,1],[6,0]]]]")}),
            "NAME");
        QCOMPARE(asText(rasterisePlan(plan, 1, "NAME").picture), QStringList({
                                                                     ".....##",
                                                                     ".###.##",
                                                                     ".###.##",
                                                                     ".###.##",
                                                                     ".....#."}));
        // 17 m2, which is also the number of '.' above (5 + 2 + 2 + 2 + 6), as a pixel here is one
        // square metre and the edges run between the centres.
        QCOMPARE(planLawnArea(plan), 25.0 - 9 + 1);
    }

    // The lawn's area drawn at a resolution is the polygons' exact area,
    // but for the pixels along the edges.
    void areaMatchesThePolygons_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("resolution");
        QTest::addColumn<double>("tolerance"); // share of the exact area
        // The error comes from pixels cut by an edge, and their share of the area shrinks with the
        // pixel's side. Hence the tolerance falls from 1 % at 5 cm to 0.2 % at 1 cm. The values
        // must follow the order and exact types of the columns, which is why the file name is made
        // a QString.
        for (const char* file : {"garden.geojson", "garden-wgs84.geojson"}) {
            QTest::addRow("%s at 5 cm", file) << QString(file) << 0.05 << 0.01;
            QTest::addRow("%s at 1 cm", file) << QString(file) << 0.01 << 0.002;
        }
    }
    void areaMatchesThePolygons()
    {
        QFETCH(QString, file);
        QFETCH(double, resolution);
        QFETCH(double, tolerance);
        const GardenPlan plan = readGardenPlan(Examples + "/" + file);
        const double exact = planLawnArea(plan);
        const PlanPicture drawn = rasterisePlan(plan, resolution, file);
        const double drawnArea = double(drawn.picture.lawnPixels()) * resolution * resolution;
        qInfo("exact %.4f m2, drawn %.4f m2 (%+.4f %%)", exact, drawnArea,
              (drawnArea / exact - 1) * 100);
        QVERIFY(std::abs(drawnArea / exact - 1) <= tolerance);
        // No shade between lawn and obstacle.
        for (int y = 0; y < drawn.picture.height(); ++y)
            for (int x = 0; x < drawn.picture.width(); ++x) {
                const TGraphicsColor c = drawn.picture.pixel(x, y);
                if (c != ObstacleColor && c != 0x28AA28)
                    QFAIL(qPrintable(QString("pixel %1,%2 is %3").arg(x).arg(y).arg(c, 0, 16)));
            }
    }

    // The sample garden in metres and at a longitude and latitude: one
    // picture, but where a pixel's centre lies within rounding of an edge.
    void lonLatAndMetresGiveOnePicture()
    {
        const GardenPlan metres = readGardenPlan(Examples + "/garden.geojson");
        const GardenPlan lonLat = readGardenPlan(Examples + "/garden-wgs84.geojson");
        QVERIFY(!metres.coordinates.lonLat);
        QVERIFY(lonLat.coordinates.lonLat);
        QCOMPARE(metres.zones.size(), std::size_t{2});
        QCOMPARE(lonLat.guides.size(), std::size_t{1});
        const PlanPicture a = rasterisePlan(metres, 0.05, "metres");
        const PlanPicture b = rasterisePlan(lonLat, 0.05, "lonlat");
        // The garden is 20 m wide, so 20 / 0.05 = 400 columns. The sizes are compared before the
        // loops below, which use one picture's coordinates to look into the other.
        QCOMPARE(a.picture.width(), 400);
        QCOMPARE(b.picture.width(), a.picture.width());
        QCOMPARE(b.picture.height(), a.picture.height());
        QVERIFY(a.station == b.station);
        int differ = 0;
        for (int y = 0; y < a.picture.height(); ++y)
            for (int x = 0; x < a.picture.width(); ++x) {
                const TGraphicsColor c = a.picture.pixel(x, y);
                if (b.picture.pixel(x, y) == c)
                    continue;
                ++differ;
                // On an edge: a neighbour in the other picture has this
                // pixel's colour.
                bool edge = false;
                // A shift of one pixel along an edge is accepted, one of two is not. The window
                // takes in the pixel itself, but that one is already known to differ, so just its
                // neighbours can set `edge`.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        edge |= b.picture.pixel(x + dx, y + dy) == c;
                QVERIFY2(edge, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
        qInfo("%d of %d pixels differ", differ, a.picture.width() * a.picture.height());
        // Being on an edge is not enough, as a whole outline shifted by a pixel would pass the
        // check above; the count bounds that. The picture has roughly 193000 pixels.
        QVERIFY(differ < 50);
    }

    // Back to longitude and latitude through the same plane.
    void lonLatGoesBackToTheFile()
    {
        const GardenPlan plan = readGardenPlan(Examples + "/garden-wgs84.geojson");
        QFile file(Examples + "/garden-wgs84.geojson");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The expected numbers are taken from the file's text rather than from the parser, so that
        // an error made alike in reading and in converting back cannot hide. The search needs the
        // file's exact spacing, and the station's kind written before its coordinates.
        const qsizetype at = text.indexOf("\"kind\": \"station\"");
        // 16 is the length of the searched text, bracket included, so `open` points at the first
        // character of the longitude.
        const qsizetype open = text.indexOf("\"coordinates\": [", at) + 16;
        const QList<QByteArray> lonLat = text.mid(open, text.indexOf(']', open) - open).split(',');
        const std::array<double, 2> back = plan.toFile(*plan.station);
        // 1e-10 degrees of latitude is about a hundredth of a millimetre on the ground. Longitude
        // comes first, as GeoJSON orders a position.
        QVERIFY(std::abs(back[0] - lonLat[0].trimmed().toDouble()) < 1e-10);
        QVERIFY(std::abs(back[1] - lonLat[1].trimmed().toDouble()) < 1e-10);
    }

    // Scaled about its centre at one resolution: the pixels stay their size,
    // the area goes with the square of the scale and the centre stays.
    void scalesAboutTheCentre_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("half") << 0.5;
        QTest::newRow("same") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("double") << 2.0;
    }
    void scalesAboutTheCentre()
    {
        QFETCH(double, scale);
        const GardenPlan plan = readGardenPlan(Examples + "/garden.geojson");
        const PlanPicture one = rasterisePlan(plan, 0.05, "garden");
        // The default pixel budget is spelled out just to reach the scale behind it. The
        // resolution stays 0.05 m, so at scale 2 the 400 columns become about 800 instead of the
        // pixels growing.
        const PlanPicture scaled = rasterisePlan(plan, 0.05, "garden", DefaultMaxPixels, scale);
        QCOMPARE(scaled.resolution, 0.05);
        QVERIFY(std::abs(scaled.picture.width() - one.picture.width() * scale) <= 1);
        QVERIFY(std::abs(scaled.picture.height() - one.picture.height() * scale) <= 1);
        // The plan's x at the middle of the picture: the left edge plus half the columns times
        // their size. The widths may be a pixel off after rounding, yet the centres must agree to
        // 1e-9 m, so any such pixel has to be shared evenly between both sides.
        const double centreX = one.topLeft.x + one.picture.width() * 0.05 / 2;
        QVERIFY(std::abs(scaled.topLeft.x + scaled.picture.width() * 0.05 / 2 - centreX) < 1e-9);
        const double area = planLawnArea(plan) * scale * scale;
        // 0.0025 m2 is one pixel of 0.05 x 0.05 m. The 2 % leave room for the coarser outline at
        // half scale.
        QVERIFY(std::abs(double(scaled.picture.lawnPixels()) * 0.0025 / area - 1) < 0.02);
        // The size worked out from the plan must match the picture really drawn, scale included.
        const auto size = planPictureSize(plan, 0.05, scale);
        QCOMPARE(size[0], std::int64_t{scaled.picture.width()});
    }

    void refusesPicturesOverTheBudget()
    {
        const GardenPlan plan = readGardenPlan(Examples + "/garden.geojson");
        try {
            // 20000 x 24141 is about 483 million pixels, nearly five times the limit. QFAIL is
            // reached when nothing is thrown.
            rasterisePlan(plan, 0.001, "NAME");
            QFAIL("drawn");
        } catch (const ELawnTooLarge& e) {
            QCOMPARE(QString(e.what()), QString("\"NAME\" at 0.001 m a pixel is 20000 x 24141 "
                                                "pixels; the limit is 100000000"));
        }
        QVERIFY_THROWS_EXCEPTION(ELawnTooLarge, rasterisePlan(plan, 0.05, "NAME", 1000));
        QVERIFY_THROWS_EXCEPTION(EPlanError, rasterisePlan(plan, 0, "NAME"));
        // NaN gets its own check because every ordered comparison with it is false: a test for
        // "zero or less" would let it through.
        QVERIFY_THROWS_EXCEPTION(EPlanError, rasterisePlan(plan, NAN, "NAME"));
    }

    // A file larger than a picture of the budget takes in memory is refused
    // before it is parsed.
    void refusesHugeFilesUnread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.geojson");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The plan is cut before its last brace and 3 MiB of spaces go in between, so the file is
        // valid JSON that differs from a small plan in size alone. The first read, with the
        // default budget, proves it.
        const QByteArray plan = metrePlan({Lawn});
        file.write(plan.left(plan.size() - 1));
        file.write(QByteArray(3 << 20, ' '));
        file.write("}");
        file.close();
        QVERIFY(readGardenPlan(path).lawns.size() == 1);
        try {
            // 6 << 20 is 6291456, and the limit named is a third of that, 2097152 bytes; the file
            // holds over 3145728.
            readGardenPlan(path, 6 << 20);
            QFAIL("read");
        } catch (const EPlanError& e) {
            QVERIFY2(QString(e.what()).contains("a plan may be at most 2097152 bytes"), e.what());
        }
    }

    // Each row is a bad plan and the beginning of its message; the rest may be left out where it
    // is long or worded by the JSON parser. Paths count from zero, so features[1] is the one after
    // Lawn.
    void refusesBadPlans_data()
    {
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<QString>("error");
        const auto add = [](const char* name, const QByteArray& plan, const QString& error) {
            QTest::newRow(name) << plan << error;
        };
        add("not JSON", "{\"type\": \"FeatureCollection\",\n  \"features\": [}",
            "\"NAME\": 2:17: not JSON: ");
        add("NaN", "{\"type\": \"FeatureCollection\",\n\"features\": [NaN]}",
            "\"NAME\": 2:14: not JSON: illegal number");
        add("infinite", metrePlan({feature("lawn", "Polygon", "[[[0,0],[1e999,0]]]")}),
            "\"NAME\": 2:84: not JSON: illegal number");
        add("an array", "[1, 2]", "\"NAME\": not a GeoJSON FeatureCollection");
        add("a Feature", "{\"type\": \"Feature\"}",
            "\"NAME\": type: not a GeoJSON FeatureCollection");
        add("no features", "{\"type\": \"FeatureCollection\"}",
            "\"NAME\": features: missing or not an array");
        add("units", "{\"type\": \"FeatureCollection\", \"units\": \"ft\", \"features\": []}",
            "\"NAME\": units: the only units a plan may give are \"m\"");
        add("no lawn", metrePlan({feature("station", "Point", "[1, 1]")}),
            "\"NAME\": features: no Feature of kind \"lawn\"");
        add("unknown kind", metrePlan({Lawn, feature("pond", "Polygon", rect(1, 1, 2, 2))}),
            "\"NAME\": features[1].properties.kind: unknown kind \"pond\"");
        // Together with the row after it this fixes an order: the kind is judged before the
        // geometry, so a plan with both wrong hears about the kind.
        add("unknown kind without a geometry",
            metrePlan({Lawn, R"({"type": "Feature", "properties": {"kind": "pond"}})"}),
            "\"NAME\": features[1].properties.kind: unknown kind \"pond\"");
        add("no geometry",
            metrePlan({Lawn, R"({"type": "Feature", "properties": {"kind": "obstacle"}})"}),
            "\"NAME\": features[1].geometry: missing or not an object");
        add("no kind", metrePlan({Lawn, feature("lawn", "Polygon", rect(1, 1, 2, 2)).replace("\"kind\"", "\"sort\"")}),
            "\"NAME\": features[1].properties.kind: missing or not text");
        add("wrong geometry", metrePlan({Lawn, feature("station", "Polygon", rect(1, 1, 2, 2))}),
            "\"NAME\": features[1].geometry.type: \"Polygon\" where a station needs a Point");
        add("not a number",
            metrePlan({feature("lawn", "Polygon", "[[[0,0],[7,\"0\"],[7,5],[0,5],[0,0]]]")}),
            "\"NAME\": features[0].geometry.coordinates[0][1][1]: not a number");
        // Without "units" the numbers are degrees, and the range check applies. The path goes down
        // to the single number: ring 0, position 1, longitude 0.
        add("longitude", "{\"type\": \"FeatureCollection\", \"features\": [" +
                             feature("lawn", "Polygon", rect(179, 0, 181, 1)).toUtf8() + "]}",
            "\"NAME\": features[0].geometry.coordinates[0][1][0]: longitude 181 is outside "
            "-180..180");
        add("latitude", "{\"type\": \"FeatureCollection\", \"features\": [" +
                            feature("lawn", "Polygon", rect(0, 89, 1, 90.5)).toUtf8() + "]}",
            "\"NAME\": features[0].geometry.coordinates[0][2][1]: latitude 90.5 is outside "
            "-90..90");
        add("metres", metrePlan({feature("lawn", "Polygon", rect(0, 0, 2e7, 1))}),
            "\"NAME\": features[0].geometry.coordinates[0][1]: [20000000, 0] is outside "
            "-10000000..10000000 metres");
        add("10 km wide", metrePlan({feature("lawn", "Polygon", rect(0, 0, 10000, 5))}),
            "\"NAME\": the plan is 10000 x 5 m; a plan may be at most 5000 m across");
        // At 52 degrees north a degree of longitude spans about 68.7 km, so 0.15 of it gives 10.3
        // km, while 0.0001 degrees of latitude gives 11 m at about 111.3 km a degree. The limit is
        // thus applied in metres, after the conversion.
        add("10 km at a longitude", "{\"type\": \"FeatureCollection\", \"features\": [" +
                             feature("lawn", "Polygon", rect(5, 52, 5.15, 52.0001)).toUtf8() + "]}",
            "\"NAME\": the plan is 10301.69947 x 11.12672951 m");
        add("crosses itself",
            metrePlan({feature("lawn", "Polygon", "[[[0,0],[4,4],[4,0],[0,4],[0,0]]]")}),
            "\"NAME\": features[0].geometry.coordinates: the polygon crosses or touches itself: "
            "its edge [0][0] to [1] [0, 0] - [4, 4] meets its edge [0][2] to [3] [4, 0] - [0, 4]");
        add("touches itself",
            metrePlan({feature("lawn", "Polygon", "[[[0,0],[4,0],[4,4],[2,0],[0,4],[0,0]]]")}),
            "\"NAME\": features[0].geometry.coordinates: the polygon crosses or touches itself");
        // The second edge runs back over the first from (4,0) to (2,0). The two share a corner, as
        // neighbours do, so the check has to look for overlap between neighbours too.
        add("doubles back",
            metrePlan({feature("lawn", "Polygon", "[[[0,0],[4,0],[2,0],[2,3],[0,0]]]")}),
            "\"NAME\": features[0].geometry.coordinates: the polygon crosses or touches itself");
        add("hole crosses the outer ring",
            metrePlan({feature("lawn", "Polygon",
                               "[[[0,0],[4,0],[4,4],[0,4],[0,0]],[[1,1],[5,1],[5,2],[1,2],[1,1]]]")}),
            "\"NAME\": features[0].geometry.coordinates: the polygon crosses or touches itself: "
            "its edge [0][1] to [2] [4, 0] - [4, 4] meets its edge [1][0] to [1]");
        // No edge of the hole meets the outer ring here, so the crossing check finds nothing and a
        // separate test of where the hole lies has to refuse it.
        add("hole outside",
            metrePlan({feature("lawn", "Polygon",
                               "[[[0,0],[4,0],[4,4],[0,4],[0,0]],[[5,1],[6,1],[6,2],[5,2],[5,1]]]")}),
            "\"NAME\": features[0].geometry.coordinates[1]: the hole lies outside its outer ring");
        add("obstacle crosses itself",
            metrePlan({Lawn, feature("obstacle", "MultiPolygon",
                                     "[" + rect(1, 1, 2, 2) + ", [[[3,1],[4,2],[4,1],[3,2],[3,1]]]]")}),
            "\"NAME\": features[1].geometry.coordinates[1]: the polygon crosses or touches itself");
        add("flat", metrePlan({feature("lawn", "Polygon", "[[[0,0],[4,0],[2,0],[0,0]]]")}),
            "\"NAME\": features[0].geometry.coordinates: the polygon crosses or touches itself");
        add("too few positions", metrePlan({feature("lawn", "Polygon", "[[[0,0],[4,0],[0,0]]]")}),
            "\"NAME\": features[0].geometry.coordinates[0]: a ring needs four different positions");
        add("not closed", metrePlan({feature("lawn", "Polygon", "[[[0,0],[4,0],[4,4],[0,4]]]")}),
            "\"NAME\": features[0].geometry.coordinates[0]: the ring is not closed");
        // Both shapes are valid by themselves; what is left after taking one from the other is
        // empty, so the message names the features as a whole.
        add("empty lawn",
            metrePlan({feature("lawn", "Polygon", rect(0, 0, 2, 2)),
                       feature("obstacle", "Polygon", rect(0, 0, 2, 2))}),
            "\"NAME\": features: the lawn has no area once the obstacles are taken out");
        add("station off the lawn", metrePlan({Lawn, feature("station", "Point", "[8, 1]")}),
            "\"NAME\": features[1]: the station [8, 1] is not on the lawn");
        add("station on an obstacle",
            metrePlan({Lawn, feature("obstacle", "Polygon", rect(1, 1, 2, 2)),
                       feature("station", "Point", "[1.5, 1.5]")}),
            "\"NAME\": features[2]: the station [1.5, 1.5] is not on the lawn");
        add("start off the lawn", metrePlan({Lawn, feature("start", "Point", "[1, -1]")}),
            "\"NAME\": features[1]: the start [1, -1] is not on the lawn");
        add("two stations",
            metrePlan({Lawn, feature("station", "Point", "[1, 1]"),
                       feature("station", "Point", "[2, 1]")}),
            "\"NAME\": features[2]: a second station: a plan has at most one");
        add("zone without a name", metrePlan({Lawn, feature("zone", "Polygon", rect(0, 0, 1, 1))}),
            "\"NAME\": features[1].properties.name: a zone needs a name");
        add("guide of one position",
            metrePlan({Lawn, feature("guide", "LineString", "[[1, 1]]")}),
            "\"NAME\": features[1].geometry.coordinates: a guide wire needs two positions or more");
        // 20003 positions stay well under the limit of 100000, so it is the count of edge pairs
        // that refuses this. Some 200 million pairs exist, and at 45 degrees the long edges
        // overlap along x and along y alike, so neither axis sorts enough of them out.
        add("too intricate", metrePlan({feature("lawn", "Polygon", sawtooth(10000, 45))}),
            "\"NAME\": features[0].geometry.coordinates: the outline is too intricate to check: "
            "more than 100000000 pairs of its edges lie side by side");
        // A million positions: refused once the limit is passed, however
        // many follow.
        QString ring = "[[[0,0]";
        // The positions fill a grid of 1000 x 1000 points a millimetre apart: k = 1001 gives
        // (0.001, 0.001). The closing edge runs back through the grid's diagonal, so the ring
        // touches itself as well; the expected message shows that the count comes first. Index
        // 100000 is the first position over the limit.
        for (int k = 1; k < 1000000; ++k)
            ring += QString(",[%1,%2]").arg(k % 1000 * 0.001).arg(k / 1000 * 0.001);
        ring += ",[0,0]]]";
        add("a million positions", metrePlan({feature("lawn", "Polygon", ring)}),
            "\"NAME\": features[0].geometry.coordinates[0][100000]: more than 100000 positions in "
            "the plan");
    }
    void refusesBadPlans()
    {
        QFETCH(QByteArray, plan);
        QFETCH(QString, error);
        const QString got = planError(plan);
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }

    // Long edges side by side are compared along the axis they are short
    // in: fifty thousand teeth (about 100000 positions) are read, where
    // turned by 45 degrees a fifth of them is refused as too intricate.
    void readsIntricateOutlines()
    {
        const GardenPlan plan =
            parseGardenPlan(metrePlan({feature("lawn", "Polygon", sawtooth(49990, 0))}), "NAME");
        // 2 * 49990 + 3 = 99983, the closing position included, just inside the limit of 100000.
        QCOMPARE(plan.lawns.front().rings.front().size(), std::size_t{99983});
    }

    void refusesStationsOffTheDrawnLawn()
    {
        // On the lawn, but within half a pixel of its edge: at 1 m a pixel
        // the 5.2 m lawn is 5 pixels high, which leave its edge out.
        const GardenPlan plan = parseGardenPlan(
            metrePlan({feature("lawn", "Polygon", "[[[0,0],[7,0],[7,5.2],[0,5.2],[0,0]]]"),
                       feature("station", "Point", "[3, 5.15]")}),
            "NAME");
        // The plan itself is accepted when parsed, as the station is on the exact lawn; the
        // refusal depends on the resolution and so comes from drawing. At 0.1 m the lawn has 52
        // rows and y = 5.15 lies in the top one.
        QVERIFY_THROWS_EXCEPTION(EPlanError, rasterisePlan(plan, 1, "NAME"));
        QVERIFY(rasterisePlan(plan, 0.1, "NAME").station.has_value());
    }

    void namesPlanFiles()
    {
        QVERIFY(isPlanFileName("garden.geojson"));
        // The ending is matched whatever its case, and the name may carry a folder. Without a dot,
        // "geojson" is a bare name and not an ending.
        QVERIFY(isPlanFileName("a/b.JSON"));
        QVERIFY(!isPlanFileName("area2.bmp"));
        QVERIFY(!isPlanFileName("geojson"));
    }
};

// Runs without a window system, as nothing here needs one. The include after it brings in the
// meta-object code for Q_OBJECT, which a class defined in a .cpp file needs there, behind its
// definition.
QTEST_GUILESS_MAIN(TestGardenPlan)
#include "test_gardenplan.moc"
