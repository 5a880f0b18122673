#include "core/simulation.h"

#include "core/checkedmath.h"
#include "core/model.h"
#include "core/mowerstepper.h"
#include "core/trig.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The classic run loops ask nothing after a step.
struct NoWatch {
    [[gnu::always_inline]] bool operator()(const MowerStepper&) const { return false; }
};

// Watches a run of mowing steps of a mower with a charging station: after
// every step, is the charge left down to the time the way home takes plus
// the reserve, or has the time come to stop (the working hours end, or the
// run's calendar limit)? Both are compared on the clock of the steps
// (TSimulation::Time), which runs with the battery and the calendar while
// the mower mows.
//
// The way home is looked up only when it could be long enough: a step
// takes at most the longest step's time, and moves the mower to a pixel
// next to the one it left, whose way home is at most a diagonal longer
// (and the way from the mower onto its pixel, or beyond the picture's edge
// onto the picture, at most two pixel lengths). So after a look-up that
// leaves a margin, the steps that cannot use it up pass without one.
class DayWatch {
public:
    // `fixedWay`: the way home is never longer than what `homeBy` already
    // keeps back (by wires), whatever the mower's place.
    DayWatch(const MowerDay& day, long double pixelTime, long double longestStep,
             long double homeBy, long double stopBy, bool fixedWay = false)
        : day_(day), field_(*day.field()), pixelTime_(pixelTime),
          perStep_(longestStep + 3.5L * pixelTime), homeBy_(homeBy), stopBy_(stopBy),
          battery_(homeBy != std::numeric_limits<long double>::infinity()), fixedWay_(fixedWay)
    {
        maxX_ = field_.width() - 1;
        maxY_ = field_.height() - 1;
    }

    bool tripped = false; // the loop ended here

    [[gnu::always_inline]] bool operator()(const MowerStepper& step)
    {
        if (step.Time >= stopBy_)
            return tripped = true;
        if (!battery_ || --unchecked_ > 0)
            return false;
        return tripped = mustGoHome(step);
    }

private:
    [[gnu::noinline]] bool mustGoHome(const MowerStepper& step)
    {
        unchecked_ = 1;
        if (fixedWay_) {
            const long double margin = homeBy_ - step.Time;
            if (!(margin > 0))
                return true;
            const long double steps = std::floor(margin / perStep_);
            unchecked_ = steps > 1e9L ? 1000000000 : std::max<long long>(1, static_cast<long long>(steps));
            return false;
        }
        // Beyond the field at the mower's pixel (the edge pixel beside it
        // outside the picture) the way home is at most two pixel lengths.
        long long px = trig::roundToInt(step.X);
        long long py = trig::roundToInt(step.Y);
        px = px < 0 ? 0 : (px > maxX_ ? maxX_ : px);
        py = py < 0 ? 0 : (py > maxY_ ? maxY_ : py);
        const long double d = field_.cellValue(field_.cell(px, py));
        const long double margin = homeBy_ - step.Time - (d + 2) * pixelTime_;
        if (margin > 0) {
            // NaN (black) and infinity fail the test above.
            const long double steps = std::floor(margin / perStep_);
            unchecked_ = steps > 1e9L ? 1000000000 : std::max<long long>(1, static_cast<long long>(steps));
            return false;
        }
        return step.Time + day_.homeDistance(step.X, step.Y) * pixelTime_ >= homeBy_;
    }

    const MowerDay& day_;
    const DistanceField& field_;
    long double pixelTime_; // seconds of a pixel length
    long double perStep_;   // the most a step can use of the margin, seconds
    long double homeBy_;    // Time at which the charge left is the reserve; infinity without a battery
    long double stopBy_;    // Time at which the steps stop
    bool battery_;
    bool fixedWay_;
    long long unchecked_ = 1; // steps until the next look-up
    long long maxX_;
    long long maxY_;
};

// A move of the way home or out between neighbouring pixel centres: its
// heading, one of eight, from dx and dy in -1, 0, 1.
long double gridHeading(int dx, int dy)
{
    constexpr long double quarter = trig::Pi / 4;
    static constexpr int eighth[3][3] = {{5, 4, 3}, {6, -1, 2}, {7, 0, 1}}; // [dx + 1][dy + 1]
    return eighth[dx + 1][dy + 1] * quarter;
}

constexpr long double Sqrt2 = 0xb.504f333f9de6484p-3L;

// A run starts at the beginning of the first working hours of day 1.
long double firstStart(const WorkingHours& hours, int firstDay)
{
    if (hours.weekly())
        return hours.nextStart(0, firstDay);
    return hours.always() ? 0 : hours.windows().front().start * 60;
}
// A charge or a wait goes on in slices of this many seconds: a driver shows
// each.
constexpr long double PhaseSlice = 60;

} // namespace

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
    // The distances stay: they belong to the lawn and the station.
    std::unique_ptr<DistanceField> field = std::move(day_.field_);
    day_ = MowerDay();
    day_.field_ = std::move(field);
}

void TSimulation::Reset()
{
    resetState();
    setDayStart();
    fitGrass(true);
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
    // there. A mower with a station steps in the same loops, between the
    // rest of its day.
    if (model_.setup.station)
        return daySteps(limits);
    NoWatch none;
    return mowingSteps(limits, none);
}

template <class Watch>
std::uint64_t TSimulation::mowingSteps(const StepLimits& limits, Watch& watch)
{
    // Without grass the loops are those of before, with no trace of it.
    if (model_.grass.on()) {
        if (!model_.grass.fits(model_.picture))
            fitGrass(true);
        if (!model_.rule)
            return classicSteps<Watch, true>(limits, watch);
        bool classicAfter = false;
        const std::uint64_t made = ruleSteps<Watch, true>(*model_.rule, limits, classicAfter, watch);
        if (!classicAfter || made >= limits.steps)
            return made;
        StepLimits rest = limits;
        rest.steps = limits.steps - made;
        return made + classicSteps<Watch, true>(rest, watch);
    }
    if (!model_.rule)
        return classicSteps<Watch, false>(limits, watch);
    bool classicAfter = false;
    const std::uint64_t made = ruleSteps<Watch, false>(*model_.rule, limits, classicAfter, watch);
    if (!classicAfter || made >= limits.steps)
        return made;
    // A rule that drives only the start (an edge pass) leaves the rest
    // to the classic mower.
    StepLimits rest = limits;
    rest.steps = limits.steps - made;
    return made + classicSteps<Watch, false>(rest, watch);
}

template <class Watch, bool Grass>
std::uint64_t TSimulation::classicSteps(const StepLimits& limits, Watch& watch)
{
    // The cut is chosen once for the loop, so that a step calls nothing
    // through a pointer and hands nothing to the fields.
    Cutter* const cutter = model_.cutter.get();
    StampCut stamps;
    if (!cutter)
        return classicLoop<Watch, Grass>(limits, watch, stamps);
    if (auto* disc = dynamic_cast<DiscCutter*>(cutter))
        return classicLoop<Watch, Grass>(limits, watch, *disc);
    return classicLoop<Watch, Grass>(limits, watch, *cutter);
}

template <class Watch, bool Grass, class Cut>
std::uint64_t TSimulation::classicLoop(const StepLimits& limits, Watch& watch, Cut& cut)
{
    MowerStepper step(model_.Mower);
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
        step.cutWith<Grass>(cut);
        ++made;
        const bool reached = step.endStep(limits);
        if (watch(step) || reached)
            break;
    }
    step.store();
    return made;
}

template <class Watch, bool Grass>
std::uint64_t TSimulation::ruleSteps(MovementRule& rule, const StepLimits& limits,
                                     bool& classicAfter, Watch& watch)
{
    // A plan cuts scratch copies with the model's cutter, which remembers
    // its disc on two pictures only: what is under it on the lawn now was
    // last cut at its last cut there, whatever the plan makes it forget.
    if constexpr (Grass)
        model_.grass.settle(model_);
    rule.Prepare(model_);
    Cutter* const cutter = model_.cutter.get();
    StampCut stamps;
    if (!cutter)
        return ruleLoop<Watch, Grass>(rule, limits, classicAfter, watch, stamps);
    if (auto* disc = dynamic_cast<DiscCutter*>(cutter))
        return ruleLoop<Watch, Grass>(rule, limits, classicAfter, watch, *disc);
    return ruleLoop<Watch, Grass>(rule, limits, classicAfter, watch, *cutter);
}

template <class Watch, bool Grass, class Cut>
std::uint64_t TSimulation::ruleLoop(MovementRule& rule, const StepLimits& limits,
                                    bool& classicAfter, Watch& watch, Cut& cut)
{
    MowerStepper step(model_.Mower);
    std::uint64_t made = 0;
    while (made < limits.steps) {
        const long double heading = step.Angle;
        if (!rule.Next(step.X, step.Y, step.Angle)) {
            step.store();
            // On a lawn that grows the mower starts over where it ends.
            if constexpr (Grass) {
                model_.grass.settle(model_);
                if (rule.StartOver(model_))
                    continue;
            }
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
        step.cutAfterRule<Grass>(cut);
        ++made;
        const bool reached = step.endStep(limits);
        if (watch(step) || reached)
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

long double TSimulation::longestStep()
{
    const long double steps = model_.rule ? 1 : TMower::MaxTurnAttempts + 1;
    return steps * stepTime();
}

long double TSimulation::reserve()
{
    // A step that passed the test may take its longest, and the way home
    // grow by a diagonal move and the distances to two pixel centres.
    const long double least = longestStep() + 3 * stepTime();
    const long double full = model_.setup.battery->run * 60;
    return std::max(full / 20, least);
}

void TSimulation::setDayStart()
{
    const MowerSetup& setup = model_.setup;
    day_.startClock_ = firstStart(setup.hours, setup.startDay);
    day_.charge_ = setup.battery ? setup.battery->run * 60
                                 : std::numeric_limits<long double>::infinity();
}

void TSimulation::PrepareDay()
{
    const MowerSetup& setup = model_.setup;
    if (!setup.station)
        return;
    checkStationOnLawn(setup, model_.picture);
    const PicturePixel& at = *setup.station;
    if (const std::string fault = placementFault(model_, at.x, at.y); !fault.empty())
        throw ESetupError(ESetupError::Field::Station, fault);
    if (!(stepTime() > 0))
        throw EStationError("a mower with a charging station needs a lawn width and a speed "
                            "above 0");
    const PicturePixel station = *setup.station;
    const DistanceField* field = day_.field_.get();
    const ClearanceMap* body = model_.clearance();
    if (!field || field->station() != station || field->width() != model_.picture.width() ||
        field->height() != model_.picture.height() ||
        !trig::sameBits(field->bodyDiameter(), body ? body->diameter() : 0)) {
        day_.field_.reset();
        day_.wires_.reset();
        day_.field_ = std::make_unique<DistanceField>(model_.picture, station, body);
    }
    if (setup.followsWires() && !day_.wires_) {
        day_.wires_ = std::make_unique<WireWays>(model_.picture, *day_.field_, setup, body);
        const long double metres = model_.Area.Width / model_.Area.PixelWidth;
        for (const StartPoint& p : setup.startPoints)
            if (p.distance > day_.wires_->guideLength() * metres)
                throw EStationError("a start point " + std::to_string(static_cast<double>(p.distance)) +
                                    " m along the guide wire lies beyond its end");
    }
    const long double full = setup.battery ? setup.battery->run * 60
                                           : std::numeric_limits<long double>::infinity();
    if (!day_.started_) {
        setDayStart();
        day_.started_ = true;
    }
    // A battery changed between runs holds at most its own full charge.
    day_.charge_ = std::min(day_.charge_, full);
    const TMower& mower = model_.Mower;
    if (day_.state_ == MowerState::Mowing) {
        const long double home = day_.homeDistance(mower.X, mower.Y);
        if (!std::isfinite(home))
            throw EStationError(stationMessage(mower.X, mower.Y, "cannot reach the charging station"));
        checkCharge(mower.X, mower.Y, wireBound(mower.X, mower.Y));
    } else if (day_.state_ == MowerState::GoingOut && day_.wayX_.empty()) {
        checkCharge(mower.X, mower.Y, 0);
    }
    day_.prepared_ = true;
}

void TSimulation::checkCharge(long double x, long double y, long double way)
{
    // One step more, and the way back, must be left: the least reserve.
    if (!model_.setup.battery || day_.charge_ - way * stepTime() >= longestStep() + 3 * stepTime())
        return;
    if (way == 0)
        throw EStationError("the battery is too small for the mower to leave the charging station");
    throw EStationError(stationMessage(x, y, "cannot get back to the charging station on its battery"));
}

void TSimulation::PlaceAtStation()
{
    if (!model_.setup.station)
        return;
    TMower& mower = model_.Mower;
    mower.X = static_cast<long double>(model_.setup.station->x);
    mower.Y = static_cast<long double>(model_.setup.station->y);
    if (model_.rule)
        model_.rule->Placed();
    day_.clearWay();
    day_.resumes_ = false;
    day_.state_ = MowerState::GoingOut;
    day_.prepared_ = false;
}

void TSimulation::MowerPlaced()
{
    day_.clearWay();
    day_.resumes_ = false;
    day_.state_ = MowerState::Mowing;
    day_.phaseLeft_ = 0;
    day_.prepared_ = false;
}

void TSimulation::SetupChanged(bool newStation)
{
    if (newStation)
        day_.field_.reset();
    day_.wires_.reset();
    day_.prepared_ = false;
    if (!day_.started_)
        setDayStart();
    fitGrass(false);
}

void TSimulation::LawnChanged()
{
    day_.field_.reset();
    day_.wires_.reset();
    day_.prepared_ = false;
    fitGrass(true);
}

void TSimulation::fitGrass(bool restart)
{
    const MowerSetup& setup = model_.setup;
    GrassClock& grass = model_.grass;
    if (!(setup.growth > 0)) {
        if (grass.on())
            grass.stop();
        return;
    }
    if (restart || !grass.fits(model_.picture))
        grass.start(model_.picture, setup.growth, setup.tolerance, Clock());
    else
        grass.setRates(setup.growth, setup.tolerance);
    grass.follow(model_.cutter.get());
}

void TSimulation::goHome()
{
    const TMower& mower = model_.Mower;
    ++day_.figures_.tripsHome;
    // The lanes mower comes back here to go on with its route.
    day_.resumes_ = model_.rule != nullptr;
    day_.resumeX_ = mower.X;
    day_.resumeY_ = mower.Y;
    // A trip home ends a session: a lanes mower with several angles plans
    // its next route, from where it stopped, at the next one.
    if (model_.rule)
        model_.rule->SessionEnded();
    const WireWays* wires = day_.wires_.get();
    if (model_.setup.wayHome != WayHome::Shortest &&
        day_.field_->reaches(trig::roundToInt(mower.X), trig::roundToInt(mower.Y))) {
        WireWays::Way way = wires->home(mower.X, mower.Y, mower.Angle, corridorOffset());
        day_.figures_.tripsAlongBoundary += way.alongBoundary;
        day_.figures_.tripsAlongGuide += way.alongGuide;
        day_.takeWay(std::move(way));
    } else if (!day_.planWay(mower.X, mower.Y, false)) {
        throw EStationError(stationMessage(mower.X, mower.Y, "cannot reach the charging station"));
    }
    day_.state_ = MowerState::GoingHome;
}

long double TSimulation::corridorOffset()
{
    const long double corridor = model_.setup.guideCorridor;
    if (!(corridor > 0))
        return 0;
    // Metres to pixels, and a share of the corridor drawn from -1/2 to 1/2.
    const long double pixels = corridor * model_.Area.PixelWidth / model_.Area.Width;
    constexpr std::uint32_t Parts = 1u << 20;
    return (static_cast<long double>(model_.random.below(Parts)) / Parts - 0.5L) * pixels;
}

long double TSimulation::wireBound(long double x, long double y)
{
    const long double shortest = day_.homeDistance(x, y);
    return model_.setup.wayHome != WayHome::Shortest ? std::max(shortest, day_.wires_->longest())
                                                     : shortest;
}

void TSimulation::leaveOrWait()
{
    const WorkingHours& hours = model_.setup.hours;
    const long double clock = Clock();
    const int firstDay = model_.setup.startDay;
    const long double end = hours.windowEnd(clock, firstDay);
    if (end - clock > longestStep()) {
        day_.clearWay();
        if (day_.resumes_) {
            const long double x = day_.resumeX_;
            const long double y = day_.resumeY_;
            if (!day_.planWay(x, y, true))
                throw EStationError(stationMessage(x, y, "cannot reach the charging station"));
            // Out there and home again.
            checkCharge(x, y, day_.homeDistance(x, y) + wireBound(x, y));
        } else if (!model_.setup.startPoints.empty() && !model_.rule) {
            setOutToAStartPoint();
        } else {
            checkCharge(model_.Mower.X, model_.Mower.Y, 0);
        }
        day_.state_ = MowerState::GoingOut;
        return;
    }
    // Too little of the hours left for a step: the next hours.
    long double start = hours.nextStart(clock, firstDay);
    if (start == clock)
        start = hours.nextStart(end, firstDay);
    day_.phaseLeft_ = start - clock;
    day_.state_ = MowerState::Waiting;
}

void TSimulation::setOutToAStartPoint()
{
    const MowerSetup& setup = model_.setup;
    // A share of the sessions, by the start points' percentages.
    const long double draw = static_cast<long double>(model_.random.below(10000)) / 100;
    long double below = 0;
    const StartPoint* chosen = nullptr;
    for (const StartPoint& p : setup.startPoints) {
        below += p.percent;
        if (draw < below) {
            chosen = &p;
            break;
        }
    }
    const TMower& mower = model_.Mower;
    if (!chosen) {
        checkCharge(mower.X, mower.Y, 0);
        return;
    }
    const long double pixels = chosen->distance * model_.Area.PixelWidth / model_.Area.Width;
    WireWays::Way way = day_.wires_->out(pixels, corridorOffset());
    long double length = 0;
    long double x = mower.X, y = mower.Y;
    for (std::size_t i = 0; i < way.xs.size(); ++i) {
        length += std::hypot(way.xs[i] - x, way.ys[i] - y);
        x = way.xs[i];
        y = way.ys[i];
    }
    checkCharge(mower.X, mower.Y, length + wireBound(x, y));
    ++day_.figures_.remoteStarts;
    day_.takeWay(std::move(way));
}

void TSimulation::driveOn()
{
    TMower& mower = model_.Mower;
    const std::size_t i = day_.wayDone_;
    const long double x = day_.wayX_[i];
    const long double y = day_.wayY_[i];
    const long double dx = x - mower.X;
    const long double dy = y - mower.Y;
    long double length;
    const bool grid = (dx == 0 || dx == 1 || dx == -1) && (dy == 0 || dy == 1 || dy == -1);
    if (grid && !(dx == 0 && dy == 0)) {
        length = dx != 0 && dy != 0 ? Sqrt2 : 1;
        mower.Angle = gridHeading(static_cast<int>(dx), static_cast<int>(dy));
    } else {
        // Onto a pixel centre, or off it to where the lanes mower stopped:
        // the heading stays.
        length = std::sqrt(dx * dx + dy * dy);
    }
    const long double seconds = length * stepTime();
    day_.figures_.travelTime += seconds;
    mower.Path += seconds * mower.Speed;
    if (model_.setup.followsWires()) {
        DayFigures& f = day_.figures_;
        (day_.state_ == MowerState::GoingHome ? f.metresHome : f.metresOut) += seconds * mower.Speed;
        if (i >= day_.followFrom_ && i < day_.followTo_)
            f.wireTime += seconds;
        // The track that trips along one wire wear into the lawn.
        model_.picture.countPass(trig::roundToInt(x), trig::roundToInt(y));
    }
    if (model_.setup.battery) {
        day_.charge_ -= seconds;
        if (day_.charge_ < 0)
            throw EStationError(stationMessage(
                mower.X, mower.Y, "ran out of charge on its way to the charging station"));
    }
    mower.X = x;
    mower.Y = y;
    ++day_.wayDone_;
    ++StepCount;
}

std::uint64_t TSimulation::daySteps(const StepLimits& limits)
{
    if (!day_.prepared_)
        PrepareDay();
    MowerDay& day = day_;
    const std::optional<Battery>& battery = model_.setup.battery;
    constexpr long double inf = std::numeric_limits<long double>::infinity();
    std::uint64_t made = 0;
    while (made < limits.steps) {
        const long double clock = Clock();
        if (clock >= limits.clock)
            return made;
        switch (day.state_) {
        case MowerState::Mowing: {
            const long double longest = longestStep();
            const long double end = model_.setup.hours.windowEnd(clock, model_.setup.startDay);
            if (end - clock <= longest) {
                // The hours end before another step could: home.
                goHome();
                break;
            }
            // The limits on the steps' clock, which runs with the calendar
            // while the mower mows.
            const long double t0 = Time;
            const long double stopBy =
                std::min(t0 + ((end - longest) - clock), t0 + (limits.clock - clock));
            const bool byWire = model_.setup.wayHome != WayHome::Shortest;
            const long double wireWay = byWire ? day.wires_->longest() * stepTime() : 0;
            const long double homeBy = battery ? t0 + day.charge_ - reserve() - wireWay : inf;
            DayWatch watch(day, stepTime(), longest, homeBy, stopBy, byWire);
            StepLimits chunk = limits;
            chunk.steps = limits.steps - made;
            made += mowingSteps(chunk, watch);
            if (battery)
                day.charge_ -= Time - t0;
            if (!watch.tripped || Clock() >= limits.clock)
                return made;
            goHome();
            if (limits.reached(model_.picture.mowedPixels(), Time))
                return made;
            break;
        }
        case MowerState::GoingHome:
        case MowerState::GoingOut:
            if (day.wayDone_ < day.wayX_.size()) {
                driveOn();
                ++made;
                break;
            }
            day.clearWay();
            if (day.state_ == MowerState::GoingOut) {
                // The random mower leaves on a heading of its own; the
                // lanes mower stands where its route goes on.
                if (!model_.rule)
                    model_.Mower.Angle =
                        static_cast<long double>(model_.random.below(TMower::TurnRange * 2)) / 100;
                day.resumes_ = false;
                day.state_ = MowerState::Mowing;
                break;
            }
            // Home.
            if (battery && day.charge_ < battery->run * 60) {
                ++day.figures_.charges;
                const long double used = 1 - day.charge_ / (battery->run * 60);
                day.phaseLeft_ = battery->charge * 60 * used;
                day.state_ = MowerState::Charging;
                // A driver shows the mower at the station before it charges.
                return made;
            }
            leaveOrWait();
            break;
        case MowerState::Charging:
        case MowerState::Waiting: {
            const long double slice = std::min({day.phaseLeft_, PhaseSlice, limits.clock - clock});
            const bool charging = day.state_ == MowerState::Charging;
            if (slice > 0) {
                day.phaseLeft_ -= slice;
                if (charging) {
                    day.figures_.chargingTime += slice;
                    const long double full = battery->run * 60;
                    day.charge_ = std::min(full, day.charge_ + full * slice / (battery->charge * 60));
                } else {
                    day.figures_.waitingTime += slice;
                }
            }
            if (day.phaseLeft_ <= 0) {
                if (charging)
                    day.charge_ = battery->run * 60;
                leaveOrWait();
            }
            if (slice > 0)
                return made;
            break;
        }
        }
    }
    return made;
}
