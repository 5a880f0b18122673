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
    if (!model_.rule) {
        model_.Mower.Move();
    } else if (!model_.rule->Move(model_)) {
        // Nothing left to drive: the run ends as it does for a stuck mower,
        // without a step.
        Finished = true;
        if (model_.hooks.startStop)
            model_.hooks.startStop();
        else
            Stop();
        return;
    }
    AdvanceTime();
    ++StepCount;
}

void TSimulation::Run()
{
    const Hooks& hooks = model_.hooks;
    int counter = 0;
    Stopped = false;
    while (!Stopped) {
        Step();
        ++counter;
        // The fast flag is read after every step so that switching it takes
        // effect at once; the counter restarts at every refresh.
        const bool fast = hooks.fast;
        if (!fast || counter == RefreshEvery) {
            if (hooks.refresh)
                hooks.refresh();
            counter = 0;
        }
    }
}
