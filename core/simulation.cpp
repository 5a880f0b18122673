#include "core/simulation.h"

#include "core/checkedmath.h"
#include "core/model.h"
#include "core/trig.h"

TSimulation::TSimulation(Model& model) : model_(model)
{
    Reset();
}

void TSimulation::Reset()
{
    Time = 0;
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
    const long double oldTime = Time;
    const long double time = checked::add(stepTime(), Time);
    // The distance follows from the time that passed, not from the step length.
    const long double path = checked::add(checked::mul(checked::sub(time, oldTime), mower.Speed),
                                          mower.Path);
    Time = time;
    mower.Path = path;
}

void TSimulation::Step()
{
    model_.Mower.Move();
    AdvanceTime();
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
        const bool fast = hooks.fast && hooks.fast();
        if (!fast || counter == RefreshEvery) {
            if (hooks.refresh)
                hooks.refresh();
            counter = 0;
        }
    }
}
