#include "core/simulation.h"

#include "core/checkedmath.h"
#include "core/model.h"
#include "core/trig.h"

#include <cmath>

TSimulation::TSimulation(Model& model) : model_(model)
{
    Reset();
}

void TSimulation::Reset()
{
    Time = 0;
    StepCount = 0;
    Finished = false;
    model_.Mower.Reset();
    Stopped = true;
}

void TSimulation::Stop()
{
    Stopped = true;
}

long double TSimulation::stepTime()
{
    const TArea& area = model_.Area;
    const long double speed = model_.Mower.Speed;
    StepTime& cached = stepTime_;
    if (!cached.valid || !trig::sameBits(cached.width, area.Width) ||
        cached.pixelWidth != area.PixelWidth || !trig::sameBits(cached.speed, speed)) {
        // Metres per pixel times the step of one pixel, over the speed.
        const long double seconds =
            checked::div(checked::mul(checked::div(area.Width, area.PixelWidth), 1), speed);
        cached = {true, area.Width, area.PixelWidth, speed, seconds};
    }
    return cached.seconds;
}

void TSimulation::AdvanceTime()
{
    TMower& mower = model_.Mower;
    const long double step = stepTime();
    const long double oldTime = Time;
    long double time = step + Time;
    // The distance follows from the time that passed, not from the step length.
    long double path = (time - oldTime) * mower.Speed + mower.Path;
    // From finite values an overflow or invalid operation leaves an infinity
    // or a NaN in the results; only then is each operation checked, to raise
    // the error it is.
    if (!std::isfinite(time) || !std::isfinite(path)) {
        time = checked::add(step, Time);
        path = checked::add(checked::mul(checked::sub(time, oldTime), mower.Speed), mower.Path);
    }
    Time = time;
    mower.Path = path;
}

void TSimulation::Step()
{
    // A rule's step is one of its runs of steps, which also ends the run
    // when the rule has nothing left to drive.
    if (model_.rule) {
        model_.Mower.AdvanceRule(*model_.rule, {1});
        return;
    }
    model_.Mower.Move();
    AdvanceTime();
    ++StepCount;
}

void TSimulation::IssueStartStop()
{
    if (model_.hooks.startStop)
        model_.hooks.startStop();
    else
        Stop();
}

std::uint64_t TSimulation::Advance(const StepLimits& limits)
{
    if (Stopped)
        return 0;
    // The classic mower, with or without a cutter, and any rule, step in a
    // loop of their own that keeps the mower's state in registers; only the
    // Start/Stop command can stop them there.
    if (model_.rule)
        return model_.Mower.AdvanceRule(*model_.rule, limits);
    return model_.Mower.AdvanceClassic(limits);
}

void TSimulation::Run()
{
    const Hooks& hooks = model_.hooks;
    int counter = 0;
    Stopped = false;
    while (!Stopped) {
        // The fast flag is to be read after every step, so that switching it
        // takes effect at once. It changes only while the driver has control
        // (in a refresh, or in the Start/Stop command of a step that cannot
        // go on, after which Advance returns), so the steps up to the next
        // refresh run in one go. The counter restarts at every refresh.
        counter += static_cast<int>(Advance({hooks.fast ? RefreshEvery - counter : 1u}));
        if (!hooks.fast || counter == RefreshEvery) {
            if (hooks.refresh)
                hooks.refresh();
            counter = 0;
        }
    }
}
