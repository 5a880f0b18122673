// The heatmap's legend says what its counts count; the map itself is the
// same either way.

#include "core/lawnpicture.h"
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
};

QTEST_MAIN(LawnPicturesTest)
#include "test_lawnpictures.moc"
