#include "core/simulation.h"

#include "core/checkedmath.h"
#include "core/model.h"
#include "core/mowerstepper.h"
#include "core/trig.h"

#include <cmath>

TSimulation::TSimulation(Model& model) : model_(model)
{
    // The model's rule is not made yet.
    resetState();
}

void TSimulation::resetState()
{
    Time = 0;
    StepCount = 0;
    Finished = false;
    Turns = 0;
    TurnTime = 0;
    model_.Mower.Reset();
    Stopped = true;
}

void TSimulation::Reset()
{
    resetState();
    if (model_.rule)
        model_.rule->Reset();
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
    steps({1});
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
    return steps(limits);
}

std::uint64_t TSimulation::steps(const StepLimits& limits)
{
    // The classic mower, and any rule, step in a loop that keeps the
    // mower's state in registers; only the Start/Stop command can stop them
    // there.
    if (!model_.rule)
        return classicSteps(limits);
    bool classicAfter = false;
    const std::uint64_t made = ruleSteps(*model_.rule, limits, classicAfter);
    if (!classicAfter || made >= limits.steps)
        return made;
    // A rule that drives only the start (an edge pass) leaves the rest
    // to the classic mower.
    StepLimits rest = limits;
    rest.steps = limits.steps - made;
    return made + classicSteps(rest);
}

std::uint64_t TSimulation::classicSteps(const StepLimits& limits)
{
    MowerStepper step(model_.Mower);
    Cutter* const cutter = model_.cutter.get();
    std::uint64_t made = 0;
    while (made < limits.steps) {
        if (!step.move()) {
            // Stuck: the Start/Stop command may change anything (the window
            // may even run a nested run), so the step ends on the fields.
            step.store();
            IssueStartStop();
            model_.Mower.Cut();
            AdvanceTime();
            ++StepCount;
            return made + 1;
        }
        if (cutter)
            step.cutWith(*cutter);
        else
            step.stamps();
        ++made;
        if (step.endStep(limits))
            break;
    }
    step.store();
    return made;
}

std::uint64_t TSimulation::ruleSteps(MovementRule& rule, const StepLimits& limits,
                                     bool& classicAfter)
{
    rule.Prepare(model_);
    MowerStepper step(model_.Mower);
    std::uint64_t made = 0;
    while (made < limits.steps) {
        const long double heading = step.Angle;
        if (!rule.Next(step.X, step.Y, step.Angle)) {
            step.store();
            if (rule.classicAfter()) {
                classicAfter = true;
                return made;
            }
            // Nothing left to drive: the run ends as it does for a stuck
            // mower, without a step.
            Finished = true;
            IssueStartStop();
            return made;
        }
        if (step.Angle != heading)
            step.turnedFrom(heading);
        step.cut();
        ++made;
        if (step.endStep(limits))
            break;
    }
    step.store();
    return made;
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
