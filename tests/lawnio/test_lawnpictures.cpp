// The heatmap's legend says what its counts count; the map itself is the
// same either way.

#include "core/bodyreach.h"
#include "core/lawnpicture.h"
#include "core/model.h"
#include "lawnio/lawnpictures.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// Two 15 x 15 rooms, a metre a pixel, joined by a passage 3 m wide, with
// a 9 m body and a 3 m cutter.
void twoRooms(Model& m)
{
    const int room = 15;
    std::vector<TGraphicsColor> pixels;
    for (int y = 0; y < room; ++y)
        for (int x = 0; x < 2 * room + 2; ++x)
            pixels.push_back((x == room || x == room + 1) && (y < 6 || y > 8) ? ObstacleColor
                                                                                : 0x00C000);
    m.setPicture(LawnPicture(2 * room + 2, room, pixels));
    m.Area.Width = 2 * room + 2;
    MowerSetup setup;
    setup.bodyWidth = 9;
    setup.cutWidth = 3;
    fitMowerSetup(m, setup);
}

} // namespace

class LawnPicturesTest : public QObject {
    Q_OBJECT

private slots:
    // Two rooms joined by a passage narrower than the body: the other room
    // shows in the out-of-reach colour, the band along the start room's
    // walls in the band's, the cut as it is; the legend below names them.
    void reachPictureColoursWhatTheBodyLeaves()
    {
        const int room = 15;
        Model m;
        twoRooms(m);
        m.picture.mow(7, 7, MowedColor);
        const BodyReach reach = bodyReach(m, 7, 7);
        const QImage image = reachImage(m.picture, reach);
        QVERIFY(image.width() >= m.picture.width());
        QVERIFY(image.height() > m.picture.height() + 4 * 12);
        QCOMPARE(image.pixel(25, 7), outOfReachColor());
        QCOMPARE(image.pixel(0, 7), edgeBandColor());
        QCOMPARE(image.pixel(7, 7), mowedImage(m.picture).pixel(7, 7));
        QCOMPARE(image.pixel(5, 7), mowedImage(m.picture).pixel(5, 7));
        QCOMPARE(image.pixel(room, 0), qRgb(0, 0, 0));
        // The legend has a swatch of each colour.
        const QImage legend = image.copy(0, m.picture.height(), image.width(),
                                         image.height() - m.picture.height());
        for (const QRgb colour : {outOfReachColor(), edgeBandColor(), qRgb(0, 0, 0)}) {
            bool found = false;
            for (int y = 0; y < legend.height() && !found; ++y)
                for (int x = 0; x < 40 && !found; ++x)
                    found = legend.pixel(x, y) == colour;
            QVERIFY2(found, qPrintable(QString::number(colour, 16)));
        }
    }

    // The overlay the window lays over its lawn view, laid over the mowed
    // lawn, gives the reach picture's lawn pixel for pixel; elsewhere it
    // is clear.
    void reachOverlayOverTheLawnIsTheReachPicture()
    {
        Model m;
        twoRooms(m);
        m.picture.mow(7, 7, MowedColor);
        const BodyReach reach = bodyReach(m, 7, 7);
        const QImage overlay = reachOverlay(reach);
        QCOMPARE(overlay.size(), QSize(m.picture.width(), m.picture.height()));
        QImage laid = mowedImage(m.picture);
        {
            QPainter p(&laid);
            p.drawImage(0, 0, overlay);
        }
        const QImage picture = reachImage(m.picture, reach).copy(0, 0, laid.width(), laid.height());
        QCOMPARE(laid, picture.convertToFormat(laid.format()));
        int clear = 0;
        for (int y = 0; y < overlay.height(); ++y)
            for (int x = 0; x < overlay.width(); ++x) {
                const bool shown = reach.kind(x, y) == BodyReach::OutOfReach ||
                                   reach.kind(x, y) == BodyReach::EdgeBand;
                QCOMPARE(qAlpha(overlay.pixel(x, y)), shown ? 255 : 0);
                clear += !shown;
            }
        QVERIFY(clear > 0);
    }

    void heatmapLegendNamesWhatWasCounted()
    {
        // 40 x 30, a black block and a run of mowed pixels, counted 1 to 9.
        LawnPicture lawn(40, 30, 0x00C000);
        for (int x = 5; x < 10; ++x)
            lawn.setPixel(x, 5, ObstacleColor);
        lawn.keepMowCounts();
        for (int x = 0; x < 9; ++x)
            for (int k = 0; k <= x; ++k)
                lawn.mow(x + 20, 12, MowedColor);

        const QImage stamps = heatmapImage(lawn, "title", MowCounts::Stamps);
        const QImage passes = heatmapImage(lawn, "title", MowCounts::Passes);
        QCOMPARE(heatmapImage(lawn, "title"), stamps);
        QCOMPARE(passes.size(), stamps.size());
        // The legend stands right of the map (16 px margin, the map enlarged
        // to 600 px wide, another margin).
        const int legendLeft = 16 + 600 + 16;
        QCOMPARE(passes.copy(0, 0, legendLeft, passes.height()),
                 stamps.copy(0, 0, legendLeft, stamps.height()));
        QVERIFY(passes.copy(legendLeft, 0, passes.width() - legendLeft, passes.height()) !=
                stamps.copy(legendLeft, 0, stamps.width() - legendLeft, stamps.height()));
    }

    // Grass heights in tolerances: light green just cut, darker up to the
    // tolerance, then redder up to twice it, where it stays.
    void grassColoursGoFromLightToDeepGreenToWarning_data()
    {
        QTest::addColumn<double>("tolerance");
        QTest::newRow("10 mm") << 10.0;
        QTest::newRow("0.5 mm") << 0.5;
    }
    void grassColoursGoFromLightToDeepGreenToWarning()
    {
        QFETCH(double, tolerance);
        const auto colour = [&](double share) { return QColor(grassColor(share * tolerance, tolerance)); };
        for (double t = 0; t < 1; t += 0.125) {
            QVERIFY(colour(t).green() > colour(t).red());
            QVERIFY(colour(t + 0.125).lightness() < colour(t).lightness());
        }
        for (double t = 1; t < 2; t += 0.125)
            QVERIFY(colour(t + 0.125).red() - colour(t + 0.125).green() >
                    colour(t).red() - colour(t).green());
        QCOMPARE(colour(2), colour(7));
        QVERIFY(colour(2).red() > 2 * colour(2).green());
    }

    // The picture of a lawn that grows: obstacles black, the pixels the
    // mower just cut light, the rest at the tolerance deep green.
    void grassImageShadesTheLawn()
    {
        Model m;
        m.setPicture(LawnPicture(9, 7, 0x00C000));
        m.picture.setPixel(8, 6, ObstacleColor);
        m.Area.Width = 9;
        m.Mower.Speed = 1;
        QVERIFY(grassImage(m).isNull());
        MowerSetup setup;
        setup.growth = 4;
        fitMowerSetup(m, setup);
        m.Simulation.Reset();
        m.placeMower(4, 3);
        m.Mower.Move(); // the stamps around (5, 3) and the plus ahead
        const QImage image = grassImage(m);
        QCOMPARE(image.size(), QSize(9, 7));
        QCOMPARE(image.pixel(8, 6), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(5, 3), grassColor(0, 10));
        QCOMPARE(image.pixel(0, 0), grassColor(10, 10));
    }
};

QTEST_MAIN(LawnPicturesTest)
#include "test_lawnpictures.moc"
