#include "core/disccutter.h"
#include "core/model.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The lawn after one cut of a disc `diameter` pixels wide at (x, y), drawn
// as its rows: 'o' cut, '#' black, '.' uncut lawn. One metre a pixel.
std::vector<std::string> cutOnce(const std::vector<std::string>& rows, long double x,
                                 long double y, long double diameter)
{
    LawnModel lawn(rows, static_cast<long double>(rows[0].size()));
    Model& m = lawn.model;
    DiscCutter disc(diameter);
    m.Mower.X = x;
    m.Mower.Y = y;
    disc.Cut(m);
    std::vector<std::string> out = rows;
    for (std::size_t j = 0; j < rows.size(); ++j)
        for (std::size_t i = 0; i < rows[j].size(); ++i)
            if (m.picture.isMowed(static_cast<long long>(i), static_cast<long long>(j)))
                out[j][i] = 'o';
    return out;
}

} // namespace

TEST(DiscCutter, PaintsTheDiscAndTheNearestPixel)
{
    struct Case {
        const char* name;
        std::vector<std::string> lawn;
        long double x, y, diameter; // pixels
        std::vector<std::string> cut;
    };
    const std::vector<std::string> sixRows = {".......", ".......", ".......",
                                              ".......", ".......", "......."};
    const Case cases[] = {
        {"smaller than a pixel: the nearest pixel", OpenLawn, 2.3L, 1.6L, 0.1L,
         {".......", ".......", "..o....", ".......", "......."}},
        {"one pixel wide on a pixel centre", OpenLawn, 3, 2, 1,
         {".......", ".......", "...o...", ".......", "......."}},
        {"one pixel wide between two pixels: both lie on its rim", OpenLawn, 2.5L, 2, 1,
         {".......", ".......", "..oo...", ".......", "......."}},
        {"five pixels wide on a pixel centre", OpenLawn, 3, 2, 5,
         {"..ooo..", ".ooooo.", ".ooooo.", ".ooooo.", "..ooo.."}},
        {"five pixels wide on a pixel corner: a square", sixRows, 3.5L, 2.5L, 5,
         {".......", "..oooo.", "..oooo.", "..oooo.", "..oooo.", "......."}},
        {"black stays black", {".......", "...#...", "..#.#..", ".......", "......."}, 3, 2, 5,
         {"..ooo..", ".oo#oo.", ".o#o#o.", ".ooooo.", "..ooo.."}},
        {"at the corner: only what lies on the picture", OpenLawn, 0, 0, 5,
         {"ooo....", "ooo....", "oo.....", ".......", "......."}},
        {"centred past the right edge, reaching in", OpenLawn, 7.2L, 2, 3,
         {".......", ".......", "......o", ".......", "......."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutOnce(c.lawn, c.x, c.y, c.diameter), c.cut);
    }
}

TEST(DiscCutter, MatchesItsDefinitionAtManyScalesAndCentres)
{
    // Brute force over every pixel: (i - X)^2 + (j - Y)^2 <= r^2, plus the
    // nearest pixel, minus black and what lies off the picture.
    std::vector<std::string> rows(50, std::string(60, '.'));
    rows[25][33] = rows[20][30] = rows[0][59] = rows[49][0] = '#';
    const long double radii[] = {0.3L, 0.5L, 1, 1.5L, 2.5L, 7.3L, 20, 100};
    const long double centres[][2] = {{30, 25},    {30.5L, 25},  {30.5L, 25.5L}, {30.25L, 24.8L},
                                      {0.3L, 49.6L}, {59.5L, 0}, {-3.2L, 10},    {70, 70}};
    for (const long double r : radii) {
        for (const auto& centre : centres) {
            const long double X = centre[0], Y = centre[1];
            SCOPED_TRACE(testing::Message() << "r " << double(r) << " at " << double(X) << ", "
                                            << double(Y));
            LawnModel lawn(rows, 60);
            Model& m = lawn.model;
            m.picture.keepMowCounts();
            m.Mower.X = X;
            m.Mower.Y = Y;
            DiscCutter(2 * r).Cut(m);
            const long long nx = std::llrint(X), ny = std::llrint(Y); // halves to even
            std::uint64_t expected = 0;
            for (long long j = 0; j < 50; ++j) {
                for (long long i = 0; i < 60; ++i) {
                    const long double dx = static_cast<long double>(i) - X;
                    const long double dy = static_cast<long double>(j) - Y;
                    const bool inDisc = dx * dx + dy * dy <= r * r || (i == nx && j == ny);
                    const bool cut = inDisc && rows[j][i] != '#';
                    expected += cut;
                    ASSERT_EQ(m.picture.isMowed(i, j), cut) << "pixel " << i << ", " << j;
                }
            }
            EXPECT_EQ(m.picture.mowedPixels(), expected);
            // Each pixel once per cut.
            for (const std::uint32_t count : m.picture.mowCounts())
                ASSERT_LE(count, 1u);
            const LawnPicture::Rect changed = m.picture.takeChanged();
            for (long long j = 0; j < 50; ++j)
                for (long long i = 0; i < 60; ++i)
                    if (m.picture.isMowed(i, j)) {
                        ASSERT_TRUE(i >= changed.left && i < changed.left + changed.width &&
                                    j >= changed.top && j < changed.top + changed.height)
                            << "outside the changed rectangle: " << i << ", " << j;
                    }
        }
    }
}

TEST(DiscCutter, RadiusFollowsTheLawnScaleAtEveryCut)
{
    struct Case {
        const char* name;
        long double width; // metres
        int pixelWidth;
        long double radius; // pixels, for a disc 3 m wide
    };
    const Case cases[] = {
        {"one metre a pixel", 7, 7, 1.5L},
        {"two metres a pixel", 14, 7, 0.75L},
        {"a lawn 0 m wide", 0, 7, 0},
        {"no picture", 20, 0, 0},
        {"a negative width", -7, 7, 0},
    };
    const DiscCutter disc(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        m.Area.Width = c.width;
        m.Area.PixelWidth = c.pixelWidth;
        EXPECT_EQ(disc.radiusPixels(m), c.radius);
        EXPECT_EQ(disc.widthPixels(m), 2 * c.radius);
    }

    // An edit of the width counts at the next cut.
    LawnModel lawn(OpenLawn, 7);
    Model& m = lawn.model;
    DiscCutter cutter(3);
    m.Mower.X = 3;
    m.Mower.Y = 2;
    cutter.Cut(m);
    EXPECT_EQ(m.picture.mowedPixels(), 9u);
    m.Area.Width = 3.5L; // half a metre a pixel: 3 px wider
    cutter.Cut(m);
    EXPECT_EQ(m.picture.mowedPixels(), 27u);
}

TEST(DiscCutter, RejectsADiameterThatIsNotAPositiveNumber)
{
    for (const long double d : {0.0L, -1.0L, std::numeric_limits<long double>::quiet_NaN(),
                                std::numeric_limits<long double>::infinity()}) {
        SCOPED_TRACE(double(d));
        EXPECT_THROW(DiscCutter{d}, std::invalid_argument);
    }
}

TEST(DiscCutter, TakesThePlaceOfTheStampsInTheClassicStep)
{
    LawnModel lawn(OpenLawn, 7);
    Model& m = lawn.model;
    m.cutter = std::make_unique<DiscCutter>(1);
    m.Mower.X = 2;
    m.Mower.Y = 2;
    m.Mower.Move(); // heading 0: one pixel to the right
    EXPECT_EQ(m.picture.mowedPixels(), 1u);
    EXPECT_TRUE(m.picture.isMowed(3, 2));
    EXPECT_EQ(m.picture.pixel(3, 2), MowedColor);
}
