#include "core/mower.h"

#include "core/model.h"
#include "core/trig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Is x exactly halfway between two whole numbers, given r = round(x)? (The
// difference is exact: r is the whole number nearest to x.)
bool isTie(double x, long long r)
{
    const double d = x - static_cast<double>(r);
    return d == 0.5 || d == -0.5;
}

constexpr long double Tiny = 0x1p-60L;

bool isTiny(long double d)
{
    return d < Tiny && d > -Tiny;
}

// Are these the samples of a radius-1 stamp? Rounding cx + d, with cx a
// double that is not exactly halfway between two whole numbers, gives
// round(cx) for a tiny d, round(cx) +- 1 for d = +-1, and one of those two
// for d = +-0.5; so the samples fall exactly on the five-pixel plus.
template <typename Rings>
bool isPlusShape(const Rings& rings)
{
    if (rings.count != 12)
        return false;
    const long double radii[3] = {0, 0.5L, 1};
    for (std::size_t ring = 0; ring < 3; ++ring) {
        const long double r = radii[ring];
        const std::size_t k = ring * 4;
        const bool ok = (rings.dx[k] == r && rings.dy[k] == 0) &&
                        (isTiny(rings.dx[k + 1]) && rings.dy[k + 1] == r) &&
                        (rings.dx[k + 2] == -r && isTiny(rings.dy[k + 2])) &&
                        (isTiny(rings.dx[k + 3]) && rings.dy[k + 3] == -r);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// A slot holds the sine and cosine of the argument it was last given: a
// heading that did not change costs no new ones. Equal non-zero values are
// the same bits. The zeros are told apart without testing their sign (which
// costs as much as the rest of a step): the sine of +0 or -0 is that zero
// itself, and the cosine 1, exactly as fsin and fcos give them.
inline bool TMower::takeSinCos(SinCos& slot, long double arg)
{
    if (arg == slot.arg && arg != 0)
        return false;
    if (arg == 0) {
        slot.sin = arg;
        slot.cos = 1;
    } else {
        trig::sincos(arg, slot.sin, slot.cos);
    }
    slot.arg = arg;
    return true;
}

// Paints the classic two stamps of a mower at (x, y) whose heading's sine and
// cosine are known: the blue one diagonally ahead and to the right, then the
// light blue one on the mower, each as the five-pixel plus around the pixel
// its centre rounds to, without a sine or cosine of its own, wherever that
// is exact; elsewhere sample by sample, through `exact`.
//
// The light blue stamp's centre is cos(Angle - pi/4) * 0 + X: a zero of
// either sign plus X, which is X. The blue stamp's centre is
// cos(Angle + pi/4) * 1 + X, and it matters only which pixel it rounds to
// and whether it lies exactly halfway between two. By the angle sum,
// cos(a + pi/4) = (cos a - sin a) * sqrt(1/2) and sin(a + pi/4) =
// (sin a + cos a) * sqrt(1/2). How far can that estimate be from the centre
// the exact stamp computes, for |Angle| < 2^30 and |X| < 2^30?
//  - Angle + pi/4 rounded to 80 bits is off by at most half an ulp of 2^30,
//    2^-34 radians, which moves a sine or cosine by as much.
//  - fsin, fcos and fsincos reduce their argument with the processor's
//    66-bit pi: an error below 2^30 / pi * 2^-66 < 2^-37, plus an ulp of
//    the result, in each of the three values used.
//  - The subtraction, the product and the sum add an ulp each (< 2^-33 for
//    the sum near 2^30), and the exact centre is then rounded to a double,
//    half an ulp: at most 2^-23.
// Together well below 2^-22. So when the estimate lies more than 2^-20 from
// every halfway point, the exact centre rounds to the same pixel and is no
// tie, and the stamp is the plus around that pixel. Otherwise, and for
// headings or positions beyond 2^30, the stamp is painted the exact way.
class StampPainter {
public:
    explicit StampPainter(const Model& model, LawnPicture& picture) : picture_(picture)
    {
        const TArea& area = model.Area;
        width_ = std::min(area.PixelWidth, picture.width());
        height_ = std::min(area.PixelHeight, picture.height());
        rowLength_ = static_cast<std::size_t>(picture.width());
    }

    // Is the heading within the range where the estimate holds?
    static bool nearZero(long double v) { return v < Bound && v > -Bound; }

    // `exact(color, angleOffset, distance)` paints one stamp sample by
    // sample from the mower's fields.
    template <class Exact>
    [[gnu::always_inline]] void paint(long double x, long double y,
                                      const TMower::SinCos& heading, bool headingNear,
                                      Exact&& exact)
    {
        constexpr long double pi = trig::Pi;
        if (!headingNear) {
            exact(MowedColor, pi / 4, 1);
            exact(MowedLightColor, -pi / 4, 0);
            return;
        }
        constexpr long double HalfRoot = 0xb.504f333f9de6484p-4L; // sqrt(1/2)
        constexpr long double Safe = 0.5L - 0x1p-20L;
        const long double bx = (heading.cos - heading.sin) * HalfRoot + x;
        const long double by = (heading.sin + heading.cos) * HalfRoot + y;
        const long long rx = trig::roundToInt(bx);
        const long long ry = trig::roundToInt(by);
        const long double ox = bx - rx;
        const long double oy = by - ry;
        if (ox < Safe && ox > -Safe && oy < Safe && oy > -Safe && nearZero(rx) && nearZero(ry)) {
            prefetchAhead(rx, ry, heading);
            plus(MowedColor, rx, ry);
        } else {
            exact(MowedColor, pi / 4, 1);
        }
        const double cx = static_cast<double>(x);
        const double cy = static_cast<double>(y);
        const long long lx = trig::roundToInt(cx);
        const long long ly = trig::roundToInt(cy);
        if (!isTie(cx, lx) && !isTie(cy, ly))
            plus(MowedLightColor, lx, ly);
        else
            exact(MowedLightColor, -pi / 4, 0);
    }

    // Hands the rectangle the pluses changed to the picture.
    void flush()
    {
        if (changedLeft_ <= changedRight_)
            picture_.markChanged(changedLeft_, changedTop_, changedRight_, changedBottom_);
        changedLeft_ = changedTop_ = std::numeric_limits<long long>::max();
        changedRight_ = changedBottom_ = std::numeric_limits<long long>::min();
    }

private:
    static constexpr long double Bound = 0x1p30L;

    static bool nearZero(long long v) { return v < (1LL << 30) && v > -(1LL << 30); }

    // On a large lawn a step that leaves its rows behind (driving up or
    // down) waits for memory at every step. The heading seldom changes, so
    // the rows the stamps will touch some steps ahead are known: they are
    // asked for now and are there when the mower arrives.
    void prefetchAhead(long long x, long long y, const TMower::SinCos& heading)
    {
        constexpr long double Ahead = 12; // steps
        // (A hint only: +0 and -0 may share one.)
        if (!(aheadFor_ == heading.arg)) {
            aheadX_ = trig::roundToInt(heading.cos * Ahead);
            aheadY_ = trig::roundToInt(heading.sin * Ahead);
            aheadFor_ = heading.arg;
        }
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(picture_.data());
        const std::intptr_t row = static_cast<std::intptr_t>(rowLength_) * 4;
        const std::uintptr_t at =
            base + static_cast<std::uintptr_t>((y + aheadY_) * row + (x + aheadX_) * 4);
        __builtin_prefetch(reinterpret_cast<const void*>(at - 2 * row), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at - row), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(at + row), 1);
    }

    [[gnu::always_inline]] void plus(TGraphicsColor color, long long x, long long y)
    {
        if (x >= 1 && y >= 1 && x + 1 < width_ && y + 1 < height_) {
            const std::size_t i = static_cast<std::size_t>(y) * rowLength_ +
                                  static_cast<std::size_t>(x);
            picture_.mowAt(i, color);
            picture_.mowAt(i + 1, color);
            picture_.mowAt(i - 1, color);
            picture_.mowAt(i + rowLength_, color);
            picture_.mowAt(i - rowLength_, color);
        } else {
            plusAtEdge(color, x, y);
        }
        changedLeft_ = std::min(changedLeft_, x - 1);
        changedTop_ = std::min(changedTop_, y - 1);
        changedRight_ = std::max(changedRight_, x + 1);
        changedBottom_ = std::max(changedBottom_, y + 1);
    }

    // The plus where it may reach past the edge of the lawn.
    [[gnu::noinline]] void plusAtEdge(TGraphicsColor color, long long x, long long y)
    {
        const long long px[] = {x, x + 1, x - 1, x, x};
        const long long py[] = {y, y, y, y + 1, y - 1};
        for (int k = 0; k < 5; ++k)
            if (px[k] >= 0 && py[k] >= 0 && px[k] < width_ && py[k] < height_)
                picture_.mowAt(static_cast<std::size_t>(py[k]) * rowLength_ +
                                   static_cast<std::size_t>(px[k]),
                               color);
    }

    LawnPicture& picture_;
    long long width_ = 0; // pixels the stamps may paint: the lawn area within the picture
    long long height_ = 0;
    std::size_t rowLength_ = 0;
    long double aheadFor_ = std::numeric_limits<long double>::quiet_NaN();
    long long aheadX_ = 0; // pixels the mower will have driven some steps ahead
    long long aheadY_ = 0;
    long long changedLeft_ = std::numeric_limits<long long>::max();
    long long changedTop_ = std::numeric_limits<long long>::max();
    long long changedRight_ = std::numeric_limits<long long>::min();
    long long changedBottom_ = std::numeric_limits<long long>::min();
};

// Steps of the mower with its changing state in locals. A run of steps
// keeps position, heading, clock and distance in registers from one step to
// the next instead of storing and reloading them at every step, and paints
// the two stamps with the StampPainter. TMower::Move makes one classic step
// with it, TMower::AdvanceClassic whole runs of them, TMower::AdvanceRule
// whole runs of a movement rule's steps.
//
// Nothing outside can change what it holds while it steps: the only calls
// out are the Start/Stop command of a stuck mower or a finished rule, and a
// fitted cutter, and the stepper hands its state back to the fields before
// them (and before anything can raise an error).
class MowerStepper {
public:
    explicit MowerStepper(TMower& mower)
        : mower_(mower), model_(mower.model_), stamps_(mower.model_, mower.model_.picture)
    {
        load();
    }

    long double X, Y, Angle, Path, Time;
    std::uint64_t steps;

    // Takes the state from the fields, and what the steps read from the
    // options and the lawn.
    void load()
    {
        const TArea& area = model_.Area;
        X = mower_.X;
        Y = mower_.Y;
        Angle = mower_.Angle;
        Path = mower_.Path;
        Time = model_.Simulation.Time;
        steps = model_.Simulation.StepCount;
        speed_ = mower_.Speed;
        heading_ = mower_.heading_;
        headingNear_ = StampPainter::nearZero(heading_.arg);
        slope_ = model_.hooks.slope;
        pixelWidth_ = area.PixelWidth;
        pixelHeight_ = area.PixelHeight;
        // The time of one pixel as the clock computes it. When that is not a
        // finite number (a zero speed or picture width), every advance goes
        // through the clock itself, which raises its error at the moment
        // the step reaches it.
        step_ = ((area.Width / area.PixelWidth) * 1) / mower_.Speed;
        plainClock_ = std::isfinite(step_);
        plus_ = mower_.unitStampsArePluses_;
    }

    // Hands the state back to the fields.
    void store()
    {
        mower_.X = X;
        mower_.Y = Y;
        mower_.Angle = Angle;
        mower_.Path = Path;
        mower_.heading_ = heading_;
        model_.Simulation.Time = Time;
        model_.Simulation.StepCount = steps;
        stamps_.flush();
    }

    // Drift, then the search for a free pixel ahead. False when all
    // attempts were blocked: the mower stays.
    [[gnu::always_inline]] bool move()
    {
        constexpr long double pi = trig::Pi;
        // The slope pulls the heading towards pi/2, straight down the
        // picture. No wrap follows: a heading just below 2*pi is carried
        // past it.
        if (slope_) {
            if (Angle < pi / 2)
                Angle = Angle + TMower::SlopeTurn;
            else if (Angle < pi)
                Angle = Angle - TMower::SlopeTurn;
            else if (Angle < pi * 3 / 2)
                Angle = Angle - TMower::SlopeTurn;
            else
                Angle = Angle + TMower::SlopeTurn;
        }
        const LawnPicture& picture = model_.picture;
        for (int attempt = 0; attempt < TMower::MaxTurnAttempts; ++attempt) {
            if (TMower::takeSinCos(heading_, Angle))
                headingNear_ = StampPainter::nearZero(Angle);
            const long double nx = heading_.cos * 1 + X;
            const long double ny = heading_.sin * 1 + Y;
            // The range test takes the unrounded candidate: one in the last
            // half pixel before the right or bottom edge rounds to just
            // outside the picture, reads as not black, and is free.
            bool blocked = !(pixelWidth_ > nx) || !(pixelHeight_ > ny) || nx < 0 || ny < 0;
            if (!blocked)
                blocked =
                    picture.pixel(trig::roundToInt(nx), trig::roundToInt(ny)) == ObstacleColor;
            if (!blocked) {
                X = nx;
                Y = ny;
                return true;
            }
            advanceTime();
            const long double r = model_.random.below(TMower::TurnRange);
            Angle = r / 100 + Angle;
            if (Angle < 0)
                Angle = Angle + pi * 2;
            if (Angle > pi * 2)
                Angle = Angle - pi * 2;
        }
        return false;
    }

    // The cut at the mower's place after a step: the fitted cutter's,
    // or the two stamps.
    [[gnu::always_inline]] void cut()
    {
        if (model_.cutter) {
            store();
            model_.cutter->Cut(model_);
            return;
        }
        if (TMower::takeSinCos(heading_, Angle))
            headingNear_ = StampPainter::nearZero(Angle);
        stamps();
    }

    // The two stamps after a move that found a free pixel (the heading's
    // sine and cosine are those of Angle).
    [[gnu::always_inline]] void stamps()
    {
        stamps_.paint(X, Y, heading_, plus_ && headingNear_,
                      [this](TGraphicsColor color, long double offset, long double distance) {
                          exactStamp(color, offset, distance);
                      });
    }

    // The end of a step of a run: its time, and whether it reached one of
    // the limits.
    [[gnu::always_inline]] bool endStep(const StepLimits& limits)
    {
        advanceTime();
        ++steps;
        return model_.picture.mowedPixels() >= limits.mowedPixels || Time >= limits.time;
    }

    // One pixel's time and distance, as TSimulation::AdvanceTime adds them.
    [[gnu::always_inline]] void advanceTime()
    {
        if (plainClock_) {
            const long double time = step_ + Time;
            const long double path = (time - Time) * speed_ + Path;
            if (std::isfinite(time) && std::isfinite(path)) {
                Time = time;
                Path = path;
                return;
            }
        }
        checkedAdvanceTime();
    }

private:
    // An error to raise, or a clock that cannot be computed plainly.
    [[gnu::noinline, gnu::cold]] void checkedAdvanceTime()
    {
        store();
        model_.Simulation.AdvanceTime();
        Time = model_.Simulation.Time;
        Path = mower_.Path;
    }

    // A stamp sample by sample, from the fields.
    [[gnu::noinline]] void exactStamp(TGraphicsColor color, long double offset,
                                      long double distance)
    {
        store();
        mower_.DrawStamp(color, offset, distance, 1);
    }

    TMower& mower_;
    Model& model_;
    StampPainter stamps_;
    TMower::SinCos heading_;
    bool headingNear_ = false; // |heading| below the bound where the estimate holds
    bool slope_ = false;
    bool plainClock_ = false;
    bool plus_ = false;
    long double speed_ = 0;
    long double step_ = 0;
    long double pixelWidth_ = 0;
    long double pixelHeight_ = 0;
};

TMower::TMower(Model& model) : model_(model)
{
    Reset();
    unitStampsArePluses_ = ringsFor(1).plus;
}

void TMower::Reset()
{
    Angle = 0;
    Path = 0;
}

void TMower::Move()
{
    MowerStepper step(*this);
    if (!step.move()) {
        // No way out: the Start/Stop command, which may run a whole nested
        // run before it returns; the stamps go where the mower is then.
        step.store();
        model_.Simulation.IssueStartStop();
        Cut();
        return;
    }
    step.cut();
    step.store();
}

std::uint64_t TMower::AdvanceClassic(const StepLimits& limits)
{
    TSimulation& simulation = model_.Simulation;
    MowerStepper step(*this);
    const bool cutter = model_.cutter != nullptr;
    std::uint64_t made = 0;
    while (made < limits.steps) {
        if (!step.move()) {
            // Stuck: the Start/Stop command may change anything (the window
            // may even run a nested run), so the step ends on the fields.
            step.store();
            simulation.IssueStartStop();
            Cut();
            simulation.AdvanceTime();
            ++simulation.StepCount;
            return made + 1;
        }
        if (cutter)
            step.cut();
        else
            step.stamps();
        ++made;
        if (step.endStep(limits))
            break;
    }
    step.store();
    return made;
}

std::uint64_t TMower::AdvanceRule(MovementRule& rule, const StepLimits& limits)
{
    TSimulation& simulation = model_.Simulation;
    rule.Prepare(model_);
    MowerStepper step(*this);
    std::uint64_t made = 0;
    while (made < limits.steps) {
        if (!rule.Next(step.X, step.Y, step.Angle)) {
            // Nothing left to drive: the run ends as it does for a stuck
            // mower, without a step.
            step.store();
            simulation.Finished = true;
            simulation.IssueStartStop();
            return made;
        }
        step.cut();
        ++made;
        if (step.endStep(limits))
            break;
    }
    step.store();
    return made;
}

void TMower::Cut()
{
    if (model_.cutter) {
        model_.cutter->Cut(model_);
        return;
    }
    // The stamps as a run paints them: other movement rules (the lanes
    // mower) keep their heading for long stretches, so its sine and cosine
    // are seldom taken anew.
    takeSinCos(heading_, Angle);
    StampPainter stamps(model_, model_.picture);
    stamps.paint(X, Y, heading_, unitStampsArePluses_ && StampPainter::nearZero(Angle),
                 [this](TGraphicsColor color, long double offset, long double distance) {
                     DrawStamp(color, offset, distance, 1);
                 });
    stamps.flush();
}

inline void TMower::plotWhole(TGraphicsColor color, long long ix, long long iy)
{
    const TArea& area = model_.Area;
    if (area.PixelWidth > ix && area.PixelHeight > iy && ix >= 0 && iy >= 0)
        model_.picture.mow(ix, iy, color);
}

const TMower::Rings& TMower::ringsFor(long double radius)
{
    constexpr long double pi = trig::Pi;
    rings_ = Rings{};
    rings_.radius = radius;
    for (long double r = 0; r <= radius && rings_.count < rings_.dx.size(); r = r + radius / 2) {
        // The running sum 0, pi/2, pi, 3pi/2 reaches exactly pi * 2 at the
        // fourth addition: four samples a ring.
        for (long double a = 0; a < pi * 2 && rings_.count < rings_.dx.size(); a = a + pi / 2) {
            const std::size_t k = rings_.count++;
            rings_.dx[k] = trig::cos(a) * r;
            rings_.dy[k] = trig::sin(a) * r;
        }
    }
    rings_.plus = isPlusShape(rings_);
    return rings_;
}

void TMower::DrawStamp(TGraphicsColor color, long double angleOffset, long double distance,
                       long double radius)
{
    // A radius of 0 or less would never leave the ring loop.
    if (!(radius > 0))
        return;
    // The two stamps of a step have their own slots, so that each finds the
    // sine and cosine of its direction when the heading did not change.
    const long double direction = angleOffset + Angle;
    SinCos* slot = nullptr;
    for (SinCos& s : stampCentres_)
        if (trig::sameBits(s.arg, direction))
            slot = &s;
    if (slot == nullptr) {
        slot = &stampCentres_[nextStampSlot_];
        nextStampSlot_ = (nextStampSlot_ + 1) % stampCentres_.size();
        trig::sincos(direction, slot->sin, slot->cos);
        slot->arg = direction;
    }
    // The centre is kept in double, the rings in 80 bits: this decides which
    // pixels a centre exactly between two pixels paints.
    const double cx = static_cast<double>(slot->cos * distance + X);
    const double cy = static_cast<double>(slot->sin * distance + Y);

    // Each sample is cx + dx rounded to a pixel. A zero offset rounds like
    // the centre; a tiny one (the cosine of pi/2 is not quite 0) too, unless
    // the centre lies exactly halfway between two pixels: as a double, it is
    // otherwise at least 2^-54 away from any half, far more than the offset.
    const long long rx = trig::roundToInt(cx);
    const long long ry = trig::roundToInt(cy);
    const bool xTie = isTie(cx, rx);
    const bool yTie = isTie(cy, ry);

    const Rings& rings =
        rings_.count != 0 && trig::sameBits(rings_.radius, radius) ? rings_ : ringsFor(radius);
    if (rings.plus && !xTie && !yTie) {
        plotWhole(color, rx, ry);
        plotWhole(color, rx + 1, ry);
        plotWhole(color, rx - 1, ry);
        plotWhole(color, rx, ry + 1);
        plotWhole(color, rx, ry - 1);
        model_.picture.markChanged(rx - 1, ry - 1, rx + 1, ry + 1);
        return;
    }

    // A stamp writes each of its pixels once, however many samples fall on it.
    std::array<std::size_t, 64> written;
    std::size_t writtenCount = 0;
    const long long width = model_.Area.PixelWidth < model_.picture.width() ? model_.Area.PixelWidth
                                                                            : model_.picture.width();
    const long long height = model_.Area.PixelHeight < model_.picture.height()
                                 ? model_.Area.PixelHeight
                                 : model_.picture.height();
    for (std::size_t k = 0; k < rings.count; ++k) {
        const long double dx = rings.dx[k];
        const long double dy = rings.dy[k];
        const bool xSame = dx == 0 || (!xTie && isTiny(dx));
        const bool ySame = dy == 0 || (!yTie && isTiny(dy));
        const long long ix = xSame ? rx : trig::roundToInt(static_cast<long double>(cx) + dx);
        const long long iy = ySame ? ry : trig::roundToInt(static_cast<long double>(cy) + dy);
        if (!(ix >= 0 && iy >= 0 && ix < width && iy < height))
            continue;
        const std::size_t index = static_cast<std::size_t>(iy) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(ix);
        bool seen = false;
        for (std::size_t i = 0; i < writtenCount && !seen; ++i)
            seen = written[i] == index;
        if (seen)
            continue;
        written[writtenCount++] = index;
        model_.picture.mow(ix, iy, color);
        model_.picture.markChanged(ix, iy, ix, iy);
    }
}

void TMower::PlotPixel(TGraphicsColor color, long double x, long double y)
{
    plotWhole(color, trig::roundToInt(x), trig::roundToInt(y));
}
