// File > Open with a garden plan: the window asks the resolution, draws the
// plan at it and takes the plan's width, station and start; Reset draws it
// again at the same resolution without asking.

#include "lawnio/gardenplan.h"
#include "lawnfiles.h"
#include "testwindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A macro that the build must define as a string literal; without it the file does not compile.
const QString Examples = QStringLiteral(VERDANO_EXAMPLES_DIR);
// The tests expect a window opened without a file name to report this very name, so it has to
// match TForm1::DefaultLawnFile.
const QString LawnFile = QStringLiteral("area2.bmp");

// A relative name lands in the folder that init() made current. A short write counts as failure,
// so a test does not go on with half a plan.
bool writeText(const QString& name, const QByteArray& text)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

// Each test builds its own Window, so nothing but the files in folder_ carries over from one test
// to the next.
class OpenPlanTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. If a check here fails, that
    // test is not run.
    void init()
    {
        QVERIFY(folder_.isValid());
        // The default lawn and the plans written by the tests have relative names, so the working
        // folder must change before a window is built.
        QVERIFY(QDir::setCurrent(folder_.path()));
        QFile::remove(LawnFile);
        QVERIFY(writeLawn(LawnFile, OpenLawn));
    }

    void opensAtTheResolutionAsked_data()
    {
        // 20 m at 0.05 m a pixel is 400 pixels across, and at 0.1 m it is 200. The height of 483
        // is odd, so the coarser picture has 241 rows and not an exact half.
        QTest::addColumn<QString>("plan");
        QTest::addColumn<double>("resolution");
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<int>("pixelHeight");
        QTest::newRow("metres at 5 cm") << "garden.geojson" << 0.05 << 400 << 483;
        QTest::newRow("metres at 10 cm") << "garden.geojson" << 0.1 << 200 << 241;
        // The same numbers as for the plan in metres: the change from longitude and latitude must
        // not alter the size.
        QTest::newRow("lon/lat at 5 cm") << "garden-wgs84.geojson" << 0.05 << 400 << 483;
    }
    void opensAtTheResolutionAsked()
    {
        QFETCH(QString, plan);
        QFETCH(double, resolution);
        QFETCH(int, pixelWidth);
        QFETCH(int, pixelHeight);
        Window w;
        int asked = 0;
        double offered = 0;
        // Counts the questions and keeps the value the window proposed, apart from the one it is
        // answered with.
        w.form.setResolutionChooser([&](const QString&, double current) {
            ++asked;
            offered = current;
            return std::optional<double>(resolution);
        });
        const QString file = Examples + "/" + plan;
        w.form.setFileChoosers([&](const QString&) { return file; }, {});
        w.click("ButtonOpen");
        QVERIFY2(w.reports.isEmpty(), qPrintable(w.reports.join("\n")));
        QCOMPARE(asked, 1);
        // The proposal is 0.05 in the 10 cm row too, since the answer comes after it.
        QCOMPARE(offered, 0.05);
        QCOMPARE(w.form.lawnFile(), file);
        QCOMPARE(w.model().Area.PixelWidth, pixelWidth);
        QCOMPARE(w.model().Area.PixelHeight, pixelHeight);
        QCOMPARE(w.child<QLineEdit>("EditWidth")->text(), QStringLiteral("20"));
        QCOMPARE(w.model().Area.Width, 20.0L);
        // The plan's station, where the mower stands.
        const PlanPicture drawn =
            rasterisePlan(readGardenPlan(file), resolution, file);
        QVERIFY(w.model().setup.station == drawn.station);
        // The mower's position is not a whole number type, so it is cut to its pixel before it is
        // compared.
        QCOMPARE(static_cast<long long>(w.model().Mower.X), drawn.station->x);

        // Reset draws it again at the same resolution, unasked.
        w.model().Simulation.Time = 100;
        w.click("ButtonReset");
        QCOMPARE(asked, 1);
        QCOMPARE(w.model().Area.PixelWidth, pixelWidth);
        // The time was set to 100 by hand, so 0 here shows that Reset took effect and did not
        // merely leave the picture alone.
        QCOMPARE(w.model().Simulation.Time, 0.0L);
    }

    // A plan named at start-up is drawn at the default 0.05 m a pixel,
    // unasked.
    void opensAPlanNamedAtStartUp()
    {
        // The window has drawn the plan by the time its constructor returns, so the counter set up
        // afterwards can catch a question from Reset alone.
        int asked = 0;
        Window w(QLocale::c(), Examples + "/garden.geojson");
        w.form.setResolutionChooser([&](const QString&, double) { return ++asked, std::nullopt; });
        QVERIFY2(w.reports.isEmpty(), qPrintable(w.reports.join("\n")));
        QCOMPARE(w.model().Area.PixelWidth, 400);
        QCOMPARE(w.model().Area.Width, 20.0L);
        QVERIFY(w.model().setup.station.has_value());
        w.click("ButtonReset");
        QCOMPARE(asked, 0);
        QCOMPARE(w.model().Area.PixelWidth, 400);
    }

    // Cancelled, or a plan refused: nothing changes.
    void leavesTheLawnAsItWas()
    {
        Window w;
        // The width in pixels of the lawn that init() wrote, which the later checks must find
        // again.
        QCOMPARE(w.model().Area.PixelWidth, 7);
        // An empty answer stands for a cancelled question, and that must not be reported as an
        // error.
        w.form.setResolutionChooser([](const QString&, double) { return std::nullopt; });
        w.form.setFileChoosers([](const QString&) { return Examples + "/garden.geojson"; }, {});
        w.click("ButtonOpen");
        QVERIFY(w.reports.isEmpty());
        QCOMPARE(w.model().Area.PixelWidth, 7);
        QCOMPARE(w.form.lawnFile(), LawnFile);

        QVERIFY(writeText("bad.geojson", R"({"type": "FeatureCollection", "units": "m",
            "features": [{"type": "Feature", "properties": {"kind": "pond"},
            "geometry": {"type": "Point", "coordinates": [1, 1]}}]})"));
        // A resolution is given this time, so what stops the opening is the plan itself.
        w.form.setResolutionChooser([](const QString&, double) { return std::optional(0.05); });
        w.form.setFileChoosers([](const QString&) { return QStringLiteral("bad.geojson"); }, {});
        w.click("ButtonOpen");
        QCOMPARE(w.reports.size(), 1);
        QVERIFY2(w.reports[0].contains("features[0].properties.kind: unknown kind \"pond\""),
                 qPrintable(w.reports[0]));
        QCOMPARE(w.model().Area.PixelWidth, 7);
        QCOMPARE(w.form.lawnFile(), LawnFile);
    }

    // The mower goes down at the plan's start, as a click there puts it.
    void placesTheMowerAtTheStart()
    {
        // A lawn of 4 by 2 m with its start at 1.05, 1.55. At 0.1 m a pixel that is column 1.05 /
        // 0.1 = 10.5, so 10. Rows count down from the top edge, so the row is (2 - 1.55) / 0.1 =
        // 4.5, so 4.
        QVERIFY(writeText("start.geojson", R"({"type": "FeatureCollection", "units": "m",
            "features": [{"type": "Feature", "properties": {"kind": "lawn"},
            "geometry": {"type": "Polygon", "coordinates": [[[0,0],[4,0],[4,2],[0,2],[0,0]]]}},
            {"type": "Feature", "properties": {"kind": "start"},
            "geometry": {"type": "Point", "coordinates": [1.05, 1.55]}}]})"));
        Window w;
        w.form.setResolutionChooser([](const QString&, double) { return std::optional(0.1); });
        w.form.setFileChoosers([](const QString&) { return QStringLiteral("start.geojson"); }, {});
        w.click("ButtonOpen");
        QVERIFY2(w.reports.isEmpty(), qPrintable(w.reports.join("\n")));
        QCOMPARE(w.model().Area.PixelWidth, 40);
        QCOMPARE(w.child<QLineEdit>("EditWidth")->text(), QStringLiteral("4"));
        // Pixel 10,4 and one step on from it.
        QVERIFY(std::abs(w.model().Mower.X - 10) <= 1);
        QVERIFY(std::abs(w.model().Mower.Y - 4) <= 1);
    }

private:
    // One folder serves the whole run and is deleted with the test object, which is why init()
    // writes the lawn anew.
    QTemporaryDir folder_;
};

QTEST_MAIN(OpenPlanTest)
#include "test_openplan.moc"
