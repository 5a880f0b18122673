#include "core/mower.h"

#include "core/model.h"
#include "core/mowerstepper.h"
#include "core/stamppainter.h"
#include "core/trig.h"

#include <cmath>
#include <cstdint>

namespace {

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
    if (model_.grass.on())
        step.cut<true>();
    else
        step.cut();
    step.store();
}

void TMower::Cut()
{
    GrassClock& grass = model_.grass;
    const bool grows = grass.on();
    if (grows)
        grass.beforeCut(model_.Simulation.Clock());
    if (model_.cutter) {
        model_.cutter->Cut(model_);
        grass.afterCut();
        return;
    }
    // The stamps as a run paints them: other movement rules (the lanes
    // mower) keep their heading for long stretches, so its sine and cosine
    // are seldom taken anew.
    takeSinCos(heading_, Angle);
    StampPainter stamps(model_, model_.picture, grows ? &grass : nullptr);
    const auto exact = [this](TGraphicsColor color, long double offset, long double distance) {
        DrawStamp(color, offset, distance, 1);
    };
    const bool near = unitStampsArePluses_ && StampPainter::nearZero(Angle);
    if (grows)
        stamps.paint<true>(X, Y, heading_, near, exact);
    else
        stamps.paint(X, Y, heading_, near, exact);
    stamps.flush();
}

inline void TMower::plotWhole(TGraphicsColor color, long long ix, long long iy)
{
    const TArea& area = model_.Area;
    if (area.PixelWidth > ix && area.PixelHeight > iy && ix >= 0 && iy >= 0) {
        model_.picture.mow(ix, iy, color);
        // A cut the run loops' pluses did not take: its time was set.
        if (model_.grass.on() && model_.picture.contains(ix, iy))
            model_.grass.cutAt(static_cast<std::size_t>(iy) *
                                   static_cast<std::size_t>(model_.picture.width()) +
                               static_cast<std::size_t>(ix));
    }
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
        if (model_.grass.on() && model_.picture.contains(ix, iy))
            model_.grass.cutAt(static_cast<std::size_t>(iy) *
                                   static_cast<std::size_t>(model_.picture.width()) +
                               static_cast<std::size_t>(ix));
        model_.picture.markChanged(ix, iy, ix, iy);
    }
}

void TMower::PlotPixel(TGraphicsColor color, long double x, long double y)
{
    plotWhole(color, trig::roundToInt(x), trig::roundToInt(y));
}

