// The heatmap's legend says what its counts count; the map itself is the
// same either way.

#include "core/lawnpicture.h"
#include "core/model.h"
#include "lawnio/lawnpictures.h"

#include <QImage>
#include <QTest>

class LawnPicturesTest : public QObject {
    Q_OBJECT

private slots:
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
