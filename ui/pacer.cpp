#include "ui/pacer.h"

#include <algorithm>
#include <cmath>
#include <thread>

Pacer::Pacer(Now now, Wait wait)
{
    setClock(std::move(now), std::move(wait));
}

void Pacer::setClock(Now now, Wait wait)
{
    now_ = now ? std::move(now) : Now(&Clock::now);
    wait_ = wait ? std::move(wait) : Wait([](TimePoint due) { std::this_thread::sleep_until(due); });
}

void Pacer::setPace(double simulatedSecondsPerSecond)
{
    if (simulatedSecondsPerSecond == pace_)
        return;
    pace_ = simulatedSecondsPerSecond;
    if (anchored_)
        anchor(now_());
}

void Pacer::anchor(TimePoint wall)
{
    anchored_ = true;
    anchorWall_ = wall;
    owed_ = 0;
}

void Pacer::step(long double time)
{
    const long double covered = std::fabs(time - lastTime_);
    lastTime_ = time;
    if (!anchored_) {
        anchor(now_());
        return;
    }
    if (pace_ <= AsFastAsPossible || covered == 0)
        return;
    if (!std::isfinite(covered)) {
        anchor(now_());
        return;
    }
    // The wall-clock seconds this step is owed, summed since the anchor,
    // rather than the simulated time since then over the pace: a step of a
    // thousand years (a huge width in the field) waits a day, not forever.
    constexpr long double maxWait = std::chrono::duration<long double>(MaxWait).count();
    owed_ += std::min(covered / static_cast<long double>(pace_), maxWait);
    const TimePoint due =
        anchorWall_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<long double>(owed_));
    const TimePoint now = now_();
    if (now - due > MaxLag) {
        anchor(now);
        return;
    }
    if (due > now)
        wait_(due);
}
