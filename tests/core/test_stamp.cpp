/*
 * Checks which pixels a stamp colours, by placing the mower by hand, drawing one or two stamps and
 * comparing the set of pixels of each colour with the expected shape. No simulation step is run,
 * so the result depends only on position, heading and the arguments of DrawStamp. The tests also
 * hold the picture's own records, its count of mowed pixels, its mow counts and its changed
 * rectangle, to what was really painted.
 */
#include "core/model.h"
#include "core/trig.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <utility>

namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

constexpr TGraphicsColor Green = 0x00FF00;

// Every pixel whose colour is `color`.
PixelSet pixelsOf(const LawnPicture& p, TGraphicsColor color)
{
    PixelSet found;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (p.pixel(x, y) == color)
                found.insert({x, y});
    return found;
}

// Not clipped: near an edge the set holds pixels off the picture, so such cases pass it through
// inside() first.
PixelSet plus(int x, int y)
{
    return {{x, y}, {x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
}

// Width and height are exclusive bounds. In a 7 x 5 picture the plus at (6, 4) keeps (6, 4), (5,
// 4) and (6, 3).
PixelSet inside(const PixelSet& pixels, int width, int height)
{
    PixelSet kept;
    for (const auto& [x, y] : pixels)
        if (x >= 0 && y >= 0 && x < width && y < height)
            kept.insert({x, y});
    return kept;
}

// The blue centre lies one pixel from the mower, an eighth of a turn off its heading. Heading
// right, that is (0.71, 0.71), which rounds to (1, 1). The light stamp has distance 0 and so sits
// on the mower whatever the heading.
void blueStamp(Model& m) { m.Mower.DrawStamp(MowedColor, trig::Pi / 4, 1, 1); }
void lightStamp(Model& m) { m.Mower.DrawStamp(MowedLightColor, -trig::Pi / 4, 0, 1); }

} // namespace

TEST(Stamp, HeadingRightFromAWholePixelPaintsTwoOverlappingPluses)
{
    LawnModel lawn(OpenLawn);
    Model& m = lawn.model;
    m.Mower.X = 3;
    m.Mower.Y = 2;
    blueStamp(m);
    lightStamp(m);
    // The light stamp is painted second and lies on top where they overlap.
    EXPECT_EQ(pixelsOf(m.picture, MowedLightColor), plus(3, 2));
    // The blue plus around (4, 3) has lost (4, 2) and (3, 3) to the light one. A pixel painted
    // twice counts once, so the total is 5 + 5 - 2 = 8.
    EXPECT_EQ(pixelsOf(m.picture, MowedColor), (PixelSet{{4, 3}, {5, 3}, {4, 4}}));
    EXPECT_EQ(m.picture.mowedPixels(), 8u);
}

TEST(Stamp, BluePlusLiesDiagonallyAheadAndToTheRight)
{
    struct Case {
        const char* name;
        long double angle;
        int dx, dy;
    };
    constexpr long double pi = trig::Pi;
    const Case cases[] = {
        {"right", 0, 1, 1},
        {"down", pi / 2, -1, 1},
        {"left", pi, -1, -1},
        {"up", pi * 3 / 2, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new lawn for each heading, since paint left by the one before would add to the set.
        LawnModel lawn(OpenLawn);
        Model& m = lawn.model;
        m.Mower.X = 3;
        m.Mower.Y = 2;
        m.Mower.Angle = c.angle;
        blueStamp(m);
        EXPECT_EQ(pixelsOf(m.picture, MowedColor), plus(3 + c.dx, 2 + c.dy));
    }
}

TEST(Stamp, CentreExactlyBetweenPixelsGivesTheLopsidedShapeOfHalvesToEven)
{
    const std::vector<std::string> rows(104, std::string(104, '.'));
    LawnModel lawn(rows);
    Model& m = lawn.model;
    m.Mower.X = 100.5L;
    m.Mower.Y = 100.5L;
    // Halves to even send 99.5 and 100.5 both to 100 but 101.5 to 102, so the shape reaches two
    // pixels right and down and none left or up.
    lightStamp(m);
    // Rounding halves away from zero would paint (101, 101) and (99, ...).
    EXPECT_EQ(pixelsOf(m.picture, MowedLightColor),
              (PixelSet{{100, 100}, {101, 100}, {100, 101}, {102, 100}, {100, 102}}));
}

TEST(Stamp, CountsEachPixelOncePerStamp)
{
    // Twelve samples fall on five pixels (the centre takes six of them); the
    // mow count says how many stamps passed, not how many samples.
    LawnModel lawn(OpenLawn);
    Model& m = lawn.model;
    m.picture.keepMowCounts();
    m.Mower.X = 3;
    m.Mower.Y = 2;
    lightStamp(m);
    lightStamp(m);
    const auto& counts = m.picture.mowCounts();
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0u), 10u);
    // Counts are stored row by row, 7 to a row: (3, 2) is entry 2 * 7 + 3 = 17. Five pixels at 2
    // use up the total of 10, so the rest must be zero.
    for (const auto& [x, y] : plus(3, 2))
        EXPECT_EQ(counts[std::size_t(y) * 7 + x], 2u);
    EXPECT_EQ(m.picture.mowedPixels(), 5u);
}

TEST(Stamp, NeverPaintsOffThePictureOrOverBlack)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        long double x, y, angle;
        PixelSet light;
    };
    constexpr long double pi = trig::Pi;
    // In both corner cases the blue plus falls wholly outside the picture, around (7, 5) and (-1,
    // -1). On an obstacle the centre stays black while the four arms are still painted.
    const Case cases[] = {
        {"bottom right corner", OpenLawn, 6, 4, 0, inside(plus(6, 4), 7, 5)},
        {"top left corner heading left", OpenLawn, 0, 0, pi, inside(plus(0, 0), 7, 5)},
        {"beside an obstacle",
         {".......", "...#...", "..#.#..", "...#...", "......."}, 3, 2, 0, {{3, 2}}},
        {"on an obstacle", {".......", ".......", "...#...", ".......", "......."}, 3, 2, 0,
         {{4, 2}, {2, 2}, {3, 3}, {3, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LawnModel lawn(c.rows);
        Model& m = lawn.model;
        // Taken before any stamp, so that the check below can show that no black pixel was lost or
        // added.
        const PixelSet black = pixelsOf(m.picture, ObstacleColor);
        m.Mower.X = c.x;
        m.Mower.Y = c.y;
        m.Mower.Angle = c.angle;
        blueStamp(m);
        lightStamp(m);
        EXPECT_EQ(pixelsOf(m.picture, MowedLightColor), c.light);
        EXPECT_EQ(pixelsOf(m.picture, ObstacleColor), black);
        // Coverage is counted as the stamps write: the same as a scan.
        EXPECT_EQ(m.picture.mowedPixels(), pixelsOf(m.picture, MowedLightColor).size() +
                                               pixelsOf(m.picture, MowedColor).size());
    }
}

TEST(Stamp, PaintsOnlyWithinTheAreaSizeEvenWhenThePictureIsLarger)
{
    LawnModel lawn(OpenLawn);
    Model& m = lawn.model;
    // The limits are exclusive: x stops at 3 and y at 2, which cuts (4, 2) and (3, 3) from the
    // plus.
    m.Area.PixelWidth = 4;
    m.Area.PixelHeight = 3;
    m.Mower.X = 3;
    m.Mower.Y = 2;
    lightStamp(m);
    EXPECT_EQ(pixelsOf(m.picture, MowedLightColor), (PixelSet{{3, 2}, {2, 2}, {3, 1}}));
}

TEST(Stamp, ChangedRectangleCoversWhatTheStampsPaintedSinceItWasLastTaken)
{
    LawnModel lawn(OpenLawn);
    Model& m = lawn.model;
    EXPECT_EQ(m.picture.takeChanged().width, 0);
    m.Mower.X = 1;
    m.Mower.Y = 1;
    lightStamp(m);
    m.Mower.X = 6;
    m.Mower.Y = 4;
    lightStamp(m); // at the corner: clipped to the picture
    // One rectangle bounds both stamps: the first starts at (0, 0) and the second ends at (6, 4),
    // giving 7 x 5 though most pixels between are untouched. Taking it also empties it, as the
    // next call shows.
    const LawnPicture::Rect r = m.picture.takeChanged();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.width, 7);
    EXPECT_EQ(r.height, 5);
    EXPECT_EQ(m.picture.takeChanged().height, 0);
    m.Mower.X = 100.5L; // a lopsided stamp off the lawn paints nothing
    lightStamp(m);
    EXPECT_EQ(m.picture.takeChanged().width, 0);
}
