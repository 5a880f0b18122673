#include "core/simulation.h"

#include "core/checkedmath.h"
#include "core/model.h"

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

void TSimulation::AdvanceTime()
{
    const TArea& area = model_.Area;
    TMower& mower = model_.Mower;
    const long double oldTime = Time;
    // Metres per pixel times the step of one pixel, over the speed.
    const long double step =
        checked::div(checked::mul(checked::div(area.Width, area.PixelWidth), 1), mower.Speed);
    const long double time = checked::add(step, Time);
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
