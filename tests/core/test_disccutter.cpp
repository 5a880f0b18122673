#include "core/disccutter.h"
#include "core/model.h"
#include "lawn_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The definition, pixel by pixel: under a disc of radius r (pixels) at
// (X, Y) are the pixels with (i - X)^2 + (j - Y)^2 <= r^2, in 80 bits in
// that order, and the pixel nearest to (X, Y), halves to even.
bool underDisc(long long i, long long j, long double X, long double Y, long double r)
{
    const long double r2 = r * r;
    const long double dx = static_cast<long double>(i) - X;
    const long double dy = static_cast<long double>(j) - Y;
    const long double dy2 = dy * dy;
    return dx * dx + dy2 <= r2 || (i == std::llrint(X) && j == std::llrint(Y));
}

using Pixel = std::pair<long long, long long>; // x, y
using Pixels = std::set<Pixel>;

// What a run of cuts should leave, worked out plainly: the whole disc at
// every cut, set against the disc of the cut before. A pixel under some
// disc is mowed, blue, unless black; its count is the number of cuts that
// found it under the disc when the cut before did not; the pixels that left
// are those under the disc before and not now.
class PlainCuts {
public:
    PlainCuts(const std::vector<std::string>& rows, long double radius)
        : rows_(rows), radius_(radius), width_(static_cast<long long>(rows[0].size())),
          height_(static_cast<long long>(rows.size())),
          counts_(static_cast<std::size_t>(width_ * height_), 0)
    {
    }

    void cut(long double X, long double Y)
    {
        Pixels now;
        for (long long j = 0; j < height_; ++j)
            for (long long i = 0; i < width_; ++i)
                if (underDisc(i, j, X, Y, radius_))
                    now.insert({i, j});
        left_.clear();
        for (const Pixel& p : under_)
            if (!now.count(p))
                left_.insert(p);
        for (const Pixel& p : now)
            if (!under_.count(p) && !black(p))
                ++counts_[static_cast<std::size_t>(p.second * width_ + p.first)];
        under_ = std::move(now);
    }

    bool black(Pixel p) const { return rows_[p.second][p.first] == '#'; }
    std::uint32_t count(long long i, long long j) const
    {
        return counts_[static_cast<std::size_t>(j * width_ + i)];
    }
    const Pixels& under() const { return under_; }
    const Pixels& left() const { return left_; }

    // Does the lawn hold exactly what these cuts leave?
    testing::AssertionResult matches(const LawnPicture& picture) const
    {
        std::uint64_t mowed = 0;
        for (long long j = 0; j < height_; ++j) {
            for (long long i = 0; i < width_; ++i) {
                const std::uint32_t n = count(i, j);
                mowed += n > 0;
                const TGraphicsColor colour =
                    black({i, j}) ? ObstacleColor : n > 0 ? MowedColor : 0x00FF00;
                if (picture.isMowed(i, j) != (n > 0) || picture.pixel(i, j) != colour)
                    return testing::AssertionFailure() << "pixel " << i << ", " << j;
                if (picture.keepsMowCounts() &&
                    picture.mowCounts()[static_cast<std::size_t>(j * width_ + i)] != n)
                    return testing::AssertionFailure()
                           << "count " << picture.mowCounts()[static_cast<std::size_t>(j * width_ + i)]
                           << " at " << i << ", " << j << " for " << n << " passes";
            }
        }
        if (picture.mowedPixels() != mowed)
            return testing::AssertionFailure() << picture.mowedPixels() << " mowed for " << mowed;
        return testing::AssertionSuccess();
    }

private:
    std::vector<std::string> rows_;
    long double radius_;
    long long width_, height_;
    std::vector<std::uint32_t> counts_;
    Pixels under_, left_;
};

// A lawn of 61 x 47 pixels with a block, a wall with a gap and single
// obstacles, one of them on the picture's edge.
std::vector<std::string> obstacleLawn()
{
    std::vector<std::string> rows(47, std::string(61, '.'));
    for (int j = 10; j < 18; ++j)
        for (int i = 30; i < 41; ++i)
            rows[j][i] = '#';
    for (int j = 25; j < 47; ++j)
        if (j != 33 && j != 34)
            rows[j][15] = '#';
    rows[5][5] = rows[40][50] = rows[0][20] = rows[46][60] = rows[22][0] = '#';
    return rows;
}

// Places to cut at, in order.
using Path = std::vector<std::pair<long double, long double>>;

// `steps` steps of one pixel from (x, y) along `heading` (radians from +X
// towards +Y), each the sum a mower's step makes: cos * 1 + X.
Path straight(long double x, long double y, long double heading, int steps)
{
    Path path{{x, y}};
    const long double c = std::cos(heading), s = std::sin(heading);
    for (int k = 0; k < steps; ++k) {
        x = c * 1 + x;
        y = s * 1 + y;
        path.push_back({x, y});
    }
    return path;
}

// Steps of one pixel at headings that change at random, every `keep` steps;
// every `jumpEvery` steps (0: never) a jump to a place anywhere around the
// picture.
Path walk(long double x, long double y, int steps, int keep, int jumpEvery, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> turn(0, 6.283185307179586);
    std::uniform_real_distribution<double> across(-5, 66);
    Path path{{x, y}};
    long double heading = 0;
    for (int k = 1; k <= steps; ++k) {
        if (k % keep == 0)
            heading = turn(random);
        if (jumpEvery > 0 && k % jumpEvery == 0) {
            x = across(random);
            y = across(random) * 47 / 61;
        } else {
            x = std::cos(heading) * 1 + x;
            y = std::sin(heading) * 1 + y;
        }
        path.push_back({x, y});
    }
    return path;
}

struct CutRun {
    const char* name;
    Path path;
};

// Straight runs at many headings (along the axes, on the diagonals and in
// between, from pixel centres, halfway points and anywhere), turns, random
// walks, jumps, and runs along and over the picture's edges.
std::vector<CutRun> runs()
{
    constexpr long double pi = 3.14159265358979323846264338327950288L;
    std::vector<CutRun> all = {
        {"right along a row, on pixel centres", straight(3, 23, 0, 55)},
        {"down a column, on halfway points", straight(20.5L, 0.5L, pi / 2, 45)},
        {"left on halfway points both ways", straight(57.5L, 30.5L, pi, 50)},
        {"up", straight(45.25L, 44.75L, pi * 3 / 2, 42)},
        {"diagonal", straight(2, 2, pi / 4, 45)},
        {"diagonal from a pixel corner", straight(58.5L, 2.5L, pi * 3 / 4, 45)},
        {"shallow", straight(1.3L, 8.9L, 0.1L, 58)},
        {"steep", straight(7.7L, 1.1L, 1.4L, 46)},
        {"through the block", straight(25, 5, 0.7L, 40)},
        {"along the top edge", straight(0, 0, 0, 60)},
        {"along the bottom edge, half a pixel out", straight(60, 46.5L, pi, 60)},
        {"out of the picture and back", straight(55, 20, -0.05L, 15)},
        {"random turns every step", walk(30, 23, 150, 1, 0, 1)},
        {"random turns every 7 steps", walk(12, 40, 250, 7, 0, 2)},
        {"random turns and jumps", walk(40, 5, 250, 9, 13, 3)},
    };
    // Out of the picture and back again: the run above, reversed.
    Path back = all[11].path;
    back.insert(back.end(), all[11].path.rbegin(), all[11].path.rend());
    all[11].path = back;
    return all;
}

// Radii in pixels: under a pixel, around the one where a disc always
// holds its nearest pixel, the classic stamps' size, the sample garden's
// 0.25 m cutter and larger than the picture.
constexpr long double Radii[] = {0.2L, 0.5L, 0.70710678118654752440L, 1, 1.5L,
                                 2.66L, 7.3L, 12.5L, 40};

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

// The instruction sets the rows can be measured in on this processor: each
// gives the same cuts.
std::vector<DiscRows::Set> sets()
{
    std::vector<DiscRows::Set> there;
    for (const DiscRows::Set set : {DiscRows::Set::Sse2, DiscRows::Set::Avx2, DiscRows::Set::Avx512})
        if (DiscRows::measure(set))
            there.push_back(set);
    return there;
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

// Far from the picture, or with a radius of millions of pixels, doubles can
// no longer decide the edge; the cut is still the definition's, on the
// lawn's pixels, moving from cut to cut.
TEST(DiscCutter, FarAndHugeDiscsCutTheirDefinition)
{
    struct Case {
        const char* name;
        long double x, y, radius; // pixels
    };
    const Case cases[] = {
        {"a huge disc whose edge crosses the lawn", -0x1p42L + 30.25L, 20, 0x1p42L, },
        {"a huge disc past the right edge", 0x1p41L + 77, 20.5L, 0x1p41L},
        {"a huge disc over everything", 30, 23, 0x1p45L},
        {"a small disc far away", 0x1p45L, 20, 3},
    };
    const std::vector<std::string> rows = obstacleLawn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LawnModel lawn(rows, 61);
        Model& m = lawn.model;
        m.picture.keepMowCounts();
        DiscCutter disc(2 * c.radius);
        PlainCuts plain(rows, c.radius);
        for (int k = 0; k < 4; ++k) {
            m.Mower.X = c.x + k * 0.75L;
            m.Mower.Y = c.y + k * 0.5L;
            disc.Cut(m);
            plain.cut(m.Mower.X, m.Mower.Y);
            ASSERT_TRUE(plain.matches(m.picture)) << "after cut " << k;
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

// Every cut writes only what entered the disc, yet after every cut the lawn
// is exactly what painting the whole disc each time leaves: the same mowed
// pixels, colours and mowed count; and each count is the number of times
// the pixel entered the disc. So in each instruction set the rows can be
// measured in.
TEST(DiscCutter, CutsWhatEntersAndLeavesWhatTheWholeDiscLeaves)
{
    const std::vector<std::string> rows = obstacleLawn();
    for (const DiscRows::Set set : sets()) {
        for (const CutRun& run : runs()) {
            for (const long double r : Radii) {
                SCOPED_TRACE(testing::Message() << run.name << ", radius " << double(r) << ", set "
                                                << static_cast<int>(set));
                LawnModel lawn(rows, 61); // a metre a pixel
                Model& m = lawn.model;
                m.picture.keepMowCounts();
                DiscCutter disc(2 * r);
                ASSERT_TRUE(disc.measureWith(set));
                PlainCuts plain(rows, r);
                for (std::size_t k = 0; k < run.path.size(); ++k) {
                    std::tie(m.Mower.X, m.Mower.Y) = run.path[k];
                    disc.Cut(m);
                    plain.cut(m.Mower.X, m.Mower.Y);
                    ASSERT_TRUE(plain.matches(m.picture))
                        << "after cut " << k << " at " << double(m.Mower.X) << ", "
                        << double(m.Mower.Y);
                }
            }
        }
    }
}

// For what comes after the cut (grass that grows back from the moment it
// was last cut): the pixels that left the disc at each cut, and those under
// it, against the plain sets.
TEST(DiscCutter, TellsWhichPixelsLeftTheDiscAndWhichAreUnderIt)
{
    const std::vector<std::string> rows = obstacleLawn();
    for (const CutRun& run : runs()) {
        for (const long double r : {0.5L, 2.66L, 12.5L}) {
            SCOPED_TRACE(testing::Message() << run.name << ", radius " << double(r));
            LawnModel lawn(rows, 61);
            Model& m = lawn.model;
            DiscCutter disc(2 * r);
            PlainCuts plain(rows, r);
            Pixels left;
            disc.onLeaving([&](long long y, long long from, long long to) {
                ASSERT_LE(from, to);
                for (long long x = from; x <= to; ++x)
                    ASSERT_TRUE(left.insert({x, y}).second) << "twice: " << x << ", " << y;
            });
            for (std::size_t k = 0; k < run.path.size(); ++k) {
                SCOPED_TRACE(testing::Message() << "cut " << k);
                std::tie(m.Mower.X, m.Mower.Y) = run.path[k];
                left.clear();
                disc.Cut(m);
                plain.cut(m.Mower.X, m.Mower.Y);
                ASSERT_EQ(left, plain.left());
                Pixels under;
                disc.forEachUnder([&](long long y, long long from, long long to) {
                    for (long long x = from; x <= to; ++x)
                        under.insert({x, y});
                });
                ASSERT_EQ(under, plain.under());
            }
        }
    }
}

// A disc three pixels wide (a 3 x 3 square) drives right two pixels and
// back: a pixel counts once for each time it came under the disc, however
// many cuts it stayed there.
TEST(DiscCutter, CountsTheTimesTheMowerPassedOver)
{
    LawnModel lawn(OpenLawn, 7);
    Model& m = lawn.model;
    m.picture.keepMowCounts();
    DiscCutter disc(3);
    m.Mower.Y = 2;
    for (const long double x : {1, 2, 3, 2, 1}) {
        m.Mower.X = x;
        disc.Cut(m);
    }
    std::vector<std::string> counts = OpenLawn;
    for (std::size_t j = 0; j < counts.size(); ++j)
        for (std::size_t i = 0; i < counts[j].size(); ++i)
            if (const std::uint32_t n = m.picture.mowCounts()[j * 7 + i])
                counts[j][i] = static_cast<char>('0' + n);
    EXPECT_EQ(counts, (std::vector<std::string>{".......", "22111..", "22111..", "22111..",
                                                ".......",}));
}

// What the cutter remembers holds only while the lawn changes by cuts
// alone: after anything else the next cut paints its whole disc, as a
// cutter that remembers nothing would.
TEST(DiscCutter, PaintsTheWholeDiscAfterTheLawnChangedOtherwise)
{
    struct Case {
        const char* name;
        void (*change)(Model&);
        std::uint32_t count; // of the middle pixel after the second cut
    };
    const Case cases[] = {
        {"nothing", [](Model&) {}, 1},
        {"the same lawn put in place again",
         [](Model& m) { m.setPicture(lawnFromRows(OpenLawn)); }, 1},
        {"a pixel turned black and back", [](Model& m) {
             m.picture.setPixel(3, 2, ObstacleColor);
             m.picture.setPixel(3, 2, 0x00FF00);
         }, 2},
        {"a copy put in place", [](Model& m) {
             LawnPicture copy = m.picture;
             m.picture = copy;
         }, 2},
        {"cuts on another lawn in between", [](Model& m) {
             // As a planner does on a scratch copy with the model's cutter.
             LawnModel other(OpenLawn, 7);
             other.model.Mower.X = 5;
             other.model.Mower.Y = 1;
             m.cutter->Cut(other.model);
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LawnModel lawn(OpenLawn, 7);
        Model& m = lawn.model;
        m.picture.keepMowCounts();
        m.cutter = std::make_unique<DiscCutter>(3);
        m.Mower.X = 3;
        m.Mower.Y = 2;
        m.cutter->Cut(m);
        c.change(m);
        if (!m.picture.keepsMowCounts())
            m.picture.keepMowCounts(); // a new lawn: its pixels unmowed
        m.cutter->Cut(m);
        PlainCuts plain(OpenLawn, 1.5L);
        plain.cut(3, 2);
        EXPECT_EQ(m.picture.mowedPixels(), 9u);
        for (long long j = 1; j <= 3; ++j)
            for (long long i = 2; i <= 4; ++i)
                EXPECT_EQ(m.picture.pixel(i, j), MowedColor) << i << ", " << j;
        EXPECT_EQ(m.picture.mowCounts()[2 * 7 + 3], c.count);
    }
}

// Runs with a cutter step in the same loop as the classic mower, chunks at
// a time: the lawn after every chunk is what the whole disc at every
// position the mower took leaves, on the sample garden and on a lawn with
// obstacles at the picture's edges, with the slope on and off.
TEST(DiscCutter, RunsLeaveWhatTheWholeDiscLeaves)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        long double width;   // metres
        long double cut;     // metres
        bool slope;
    };
    const Case cases[] = {
        {"obstacles, slope off", obstacleLawn(), 61, 5, false},
        {"obstacles, slope on", obstacleLawn(), 61, 1, true},
        {"obstacles, under a pixel", obstacleLawn(), 61, 0.4L, false},
        {"a narrow strip", {"..........", "....#.....", ".........."}, 10, 2.2L, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto setUp = [&](Model& m) {
            m.setPicture(lawnFromRows(c.rows));
            m.picture.keepMowCounts();
            m.Area.Width = c.width;
            m.Mower.Speed = 0.5L;
            m.hooks.slope = c.slope;
            m.hooks.startStop = [] {};
            m.random.seed(77);
            m.Mower.X = 3;
            m.Mower.Y = 1;
        };
        Model run;
        setUp(run);
        run.cutter = std::make_unique<DiscCutter>(c.cut);
        run.Mower.Move();
        run.Simulation.Stopped = false;
        // The same steps one by one, with the classic stamps: a cut does not
        // change where the mower goes.
        Model byHand;
        setUp(byHand);
        byHand.Mower.Move();
        PlainCuts plain(c.rows, c.cut / (c.width / static_cast<long double>(c.rows[0].size())) / 2);
        plain.cut(byHand.Mower.X, byHand.Mower.Y);
        ASSERT_TRUE(plain.matches(run.picture));
        for (int chunk = 0; chunk < 60; ++chunk) {
            const std::uint64_t steps = 1 + static_cast<std::uint64_t>(chunk % 13) * 5;
            ASSERT_EQ(run.Simulation.Advance({steps}), steps);
            for (std::uint64_t k = 0; k < steps; ++k) {
                byHand.Simulation.Step();
                plain.cut(byHand.Mower.X, byHand.Mower.Y);
            }
            ASSERT_EQ(run.Mower.X, byHand.Mower.X);
            ASSERT_EQ(run.Mower.Y, byHand.Mower.Y);
            ASSERT_EQ(run.Simulation.Time, byHand.Simulation.Time);
            ASSERT_TRUE(plain.matches(run.picture)) << "after chunk " << chunk;
        }
    }
}
