/*
 * Turns a mower's settings into the parts that drive and cut, and refuses settings that make no
 * sense. The range checks throw ESetupError at the first fault they meet; further checks hold the
 * setup against a lawn's width and its picture. Fitting a setup runs the range checks, builds a
 * movement rule and a cutter where a relevant setting changed, and only then alters the model and
 * tells its simulation. Null is a valid result for both parts and stands for the classic
 * behaviour. The name tables translate the enums to text and back through the same functions.
 */
#include "core/mowersetup.h"

#include "core/clearancemap.h"
#include "core/disccutter.h"
#include "core/lanes/edgemower.h"
#include "core/lanes/lanesmower.h"
#include "core/lawnpicture.h"
#include "core/model.h"
#include "core/wireways.h"

#include <charconv>
#include <cmath>

const char* wayHomeName(WayHome way)
{
    switch (way) {
    case WayHome::Shortest:
        return "shortest";
    case WayHome::Boundary:
        return "boundary";
    case WayHome::Guide:
        return "guide";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new way is left out.
    return "shortest";
}

// Compares with wayHomeName, so both directions share one spelling. The match is exact: "Guide"
// finds nothing.
std::optional<WayHome> wayHomeNamed(std::string_view name)
{
    for (const WayHome way : {WayHome::Shortest, WayHome::Boundary, WayHome::Guide})
        if (name == wayHomeName(way))
            return way;
    return std::nullopt;
}

const char* strategyName(Strategy strategy)
{
    switch (strategy) {
    case Strategy::Random:
        return "random";
    case Strategy::Lanes:
        return "lanes";
    }
    return "random";
}

const char* strategyDescription(Strategy strategy)
{
    switch (strategy) {
    case Strategy::Random:
        return "the classic random turns";
    case Strategy::Lanes:
        return "planned parallel lanes, then what they left; a run ends at the route's end";
    }
    return "";
}

// Any strategy other than Random counts as ending, so one added later does too unless this test
// changes.
bool strategyEnds(Strategy strategy)
{
    return strategy != Strategy::Random;
}

std::optional<Strategy> strategyNamed(std::string_view name)
{
    // Only strategies listed in Strategies can be found; a new one needs an entry there as well as
    // a case in strategyName.
    for (Strategy strategy : Strategies)
        if (name == strategyName(strategy))
            return strategy;
    return std::nullopt;
}

std::string strategyNames()
{
    std::string names;
    // The separator is chosen before the name is appended, so the first gets none. The std::string
    // around the name is needed because two C strings cannot be added.
    for (Strategy strategy : Strategies)
        names += (names.empty() ? "" : ", ") + std::string(strategyName(strategy));
    return names;
}

namespace {

// The shortest text that reads back as `value`.
std::string shortest(long double value)
{
    char text[64];
    // to_chars writes no terminating zero, so the string is built from the range up to the
    // returned end.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

} // namespace

// The message is "not " plus the requirement, so each requirement must read on from "not": "of use
// without a charging station" becomes "not of use without a charging station".
ESetupError::ESetupError(Field field, const std::string& requirement)
    : Exception("not " + requirement), field(field), requirement(requirement)
{
}

// The order of the checks decides which field is reported when several are wrong. Most conditions
// are a negated "is in range" rather than "is out of range", because every ordered comparison with
// NaN is false and the negation therefore refuses NaN too.
void checkMowerSetup(const MowerSetup& setup)
{
    using Field = ESetupError::Field;
    if (setup.cutWidth && !(*setup.cutWidth > 0 && std::isfinite(*setup.cutWidth)))
        throw ESetupError(Field::CutWidth, "a width above 0 metres");
    if (setup.bodyWidth && !(*setup.bodyWidth > 0 && std::isfinite(*setup.bodyWidth)))
        throw ESetupError(Field::BodyWidth, "a width above 0 metres");
    // The cutter lies inside the body.
    if (setup.bodyWidth && setup.cutWidth && !(*setup.cutWidth <= *setup.bodyWidth))
        throw ESetupError(Field::CutWidth, "a cut no wider than the body (" +
                                               shortest(*setup.bodyWidth) + " m)");
    if (!std::isfinite(setup.laneAngleDegrees))
        throw ESetupError(Field::LaneAngle, "a finite angle in degrees");
    for (const long double degrees : setup.laneAnglesDegrees)
        if (!std::isfinite(degrees))
            throw ESetupError(Field::LaneAngle, "a finite angle in degrees");
    // 100 is excluded because lanes sharing their whole cut width would lie on top of each other.
    if (!(setup.laneOverlap >= 0 && setup.laneOverlap < 100))
        throw ESetupError(Field::LaneOverlap, "an overlap from 0 up to less than 100 %");
    // A year bounds both times, so that the calendar of any run the
    // readouts can show stays within them.
    if (setup.battery) {
        // The upper bound also refuses infinity. A run of 0 minutes is refused, while a charge of
        // 0 minutes is allowed.
        if (!(setup.battery->run > 0 && setup.battery->run <= MaxBatteryMinutes))
            throw ESetupError(Field::BatteryRun,
                              "a run time above 0 and up to a year (525600 minutes)");
        if (!(setup.battery->charge >= 0 && setup.battery->charge <= MaxBatteryMinutes))
            throw ESetupError(Field::BatteryCharge,
                              "a charge time from 0 up to a year (525600 minutes)");
    }
    if (!(setup.turnTime >= 0 && std::isfinite(setup.turnTime)))
        throw ESetupError(Field::TurnTime, "a turn time of 0 seconds or more");
    if (setup.slopeDrift && !(*setup.slopeDrift >= 0 && std::isfinite(*setup.slopeDrift)))
        throw ESetupError(Field::SlopeDrift, "a drift of 0 degrees a metre or more");
    // At the end of its hours the mower goes home.
    if (!setup.hours.always() && !setup.station)
        throw ESetupError(Field::Hours, "of use without a charging station");
    if (setup.wayHome != WayHome::Shortest && !setup.station)
        throw ESetupError(Field::WayHome, "of use without a charging station");
    if (setup.wayHome == WayHome::Guide && setup.guide.size() < 2)
        throw ESetupError(Field::WayHome, "a way along a guide wire without a guide wire of "
                                          "two points or more");
    // An empty guide passes. The short-circuits matter: front() needs a point and *setup.station
    // needs a station.
    if (!setup.guide.empty() && !(setup.station && setup.guide.front() == *setup.station))
        throw ESetupError(Field::Guide, "a guide wire that starts at the charging station");
    if (!(setup.guideCorridor >= 0 && setup.guideCorridor <= 100))
        throw ESetupError(Field::WayHome, "a corridor from 0 up to 100 metres wide");
    {
        // Shares of 60 and 40 add up to 100 and pass; 60 and 50 make 110 and throw. The sum may
        // stay below 100.
        long double share = 0;
        for (const StartPoint& p : setup.startPoints) {
            if (!(p.distance >= 0 && std::isfinite(p.distance) && p.percent > 0 &&
                  p.percent <= 100))
                throw ESetupError(Field::StartPoints,
                                  "start points of 0 metres or more along the wire, each with a "
                                  "share above 0 and up to 100 %");
            share += p.percent;
        }
        if (share > 100)
            throw ESetupError(Field::StartPoints, "start points whose shares add up to 100 % at most");
        if (!setup.startPoints.empty() && setup.guide.size() < 2)
            throw ESetupError(Field::StartPoints, "start points without a guide wire");
    }
    if (!(setup.startDay >= 0 && setup.startDay < WorkingHours::DaysAWeek))
        throw ESetupError(Field::StartDay, "a day of the week from Mon to Sun");
    // 0 is let through on its own, since it means no growth; 0.0005 lies between it and MinGrowth
    // and is refused.
    if (!(setup.growth == 0 || (setup.growth >= MinGrowth && setup.growth <= MaxGrassMillimetres)))
        throw ESetupError(Field::Growth,
                          "a growth of 0 (none) or from 0.001 up to 10000 mm a day");
    if (!(setup.tolerance > 0 && setup.tolerance <= MaxGrassMillimetres))
        throw ESetupError(Field::Tolerance, "a tolerance above 0 and up to 10000 mm");
    if (!(setup.keepPercent >= 0 && setup.keepPercent <= 100))
        throw ESetupError(Field::Keep, "a share from 0 to 100 %");
}

void checkMowerSetupFor(const MowerSetup& setup, long double lawnWidth, long long pixelWidth)
{
    // Run first, so the widths compared below are known to be finite and above 0.
    checkMowerSetup(setup);
    if (setup.bodyWidth && !(*setup.bodyWidth <= lawnWidth))
        throw ESetupError(ESetupError::Field::BodyWidth,
                          "a width no wider than the lawn (" + shortest(lawnWidth) + " m)");
    if (!setup.cutWidth)
        return;
    const long double width = *setup.cutWidth;
    if (!(width <= lawnWidth))
        throw ESetupError(ESetupError::Field::CutWidth,
                          "a width no wider than the lawn (" + shortest(lawnWidth) + " m)");
    // As the disc cutter computes it; a radius that is not finite would cut
    // as no cutter at all.
    const long double metresPerPixel = lawnWidth / static_cast<long double>(pixelWidth);
    // With a 20 m lawn of 400 pixels a pixel is 0.05 m, and a 0.5 m cut has a radius of 0.5 / 0.05
    // / 2 = 5 pixels. A very small scale can overflow the division to infinity even though the
    // width itself is finite.
    if (metresPerPixel > 0 && !std::isfinite(width / metresPerPixel / 2))
        throw ESetupError(ESetupError::Field::CutWidth,
                          "a width whose radius is a finite number of pixels at the lawn's scale");
}

void checkStationOnLawn(const MowerSetup& setup, const LawnPicture& lawn)
{
    if (!setup.station)
        return;
    const PicturePixel& at = *setup.station;
    if (!lawn.contains(at.x, at.y))
        throw ESetupError(ESetupError::Field::Station,
                          "a pixel of the " + std::to_string(lawn.width()) + " x " +
                              std::to_string(lawn.height()) + " picture");
    // Asked only after contains() has accepted the pixel.
    if (lawn.pixel(at.x, at.y) == ObstacleColor)
        throw ESetupError(ESetupError::Field::Station, "on lawn: that pixel is black");
    // Tests each pixel wirePixels gives for the guide, not just its corner points, and reports the
    // first bad one.
    for (const PicturePixel& p : wirePixels(setup.guide))
        if (!lawn.contains(p.x, p.y) || lawn.pixel(p.x, p.y) == ObstacleColor)
            throw ESetupError(ESetupError::Field::Guide,
                              "a guide wire on lawn: it crosses " +
                                  std::string(lawn.contains(p.x, p.y) ? "black" : "the picture's edge") +
                                  " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
}

std::string placementFault(const LawnPicture& lawn, const ClearanceMap* body,
                           long double bodyWidth, long long x, long long y)
{
    // With a body, the reasons below are tried from the most specific to the general: off the
    // picture, on black, and otherwise lawn that is too close to something for the body.
    if (body == nullptr || body->fits(x, y))
        return {};
    if (!lawn.contains(x, y))
        return "a pixel of the " + std::to_string(lawn.width()) + " x " +
               std::to_string(lawn.height()) + " picture";
    if (lawn.pixel(x, y) == ObstacleColor)
        return "on lawn: that pixel is black";
    return "where the body fits: a " + shortest(bodyWidth) +
           " m body there is not all on lawn and on the picture";
}

std::string placementFault(const Model& model, long long x, long long y)
{
    // The width is used only in the text of the last reason, so 0 serves when the setup has no
    // body.
    return placementFault(model.picture, model.clearance(), model.setup.bodyWidth.value_or(0), x,
                          y);
}

// Random needs a rule only for the edge pass; without it null leaves the mower to its classic
// turns. The lanes mower takes the edge pass as a constructor argument instead, and drives its
// route in rounds only when the grass grows.
std::unique_ptr<MovementRule> makeRule(const MowerSetup& setup)
{
    switch (setup.strategy) {
    case Strategy::Random:
        if (setup.edgePass)
            return std::make_unique<EdgeMower>();
        return nullptr;
    case Strategy::Lanes: {
        std::vector<long double> angles;
        for (const long double degrees : setup.sessionAngles())
            angles.push_back(laneAngleFromDegrees(degrees));
        auto lanes = std::make_unique<LanesMower>(std::move(angles), setup.edgePass);
        lanes->setRounds(setup.growth > 0);
        return lanes;
    }
    }
    return nullptr;
}

std::unique_ptr<Cutter> makeCutter(const MowerSetup& setup)
{
    if (!setup.cutWidth)
        return nullptr;
    return std::make_unique<DiscCutter>(*setup.cutWidth);
}

// Only the checks that need no lawn are made here; checkMowerSetupFor and checkStationOnLawn are
// left to the caller. Of the growth, the rule depends only on whether there is any, so going from
// 2 to 5 mm a day keeps a planned route, while going from 0 to 2 makes a new rule.
void fitMowerSetup(Model& model, const MowerSetup& setup)
{
    checkMowerSetup(setup);
    // A reference, not a copy: once model.setup is assigned below it shows the new values, so
    // every comparison with it must come before that.
    const MowerSetup& old = model.setup;
    const bool newCutter = setup.cutWidth != old.cutWidth;
    const bool newBody = setup.bodyWidth != old.bodyWidth;
    // A rule plans for its angle and the width of the cut.
    const bool newRule = setup.strategy != old.strategy ||
                         setup.sessionAngles() != old.sessionAngles() ||
                         setup.edgePass != old.edgePass || newCutter || newBody ||
                         setup.laneOverlap != old.laneOverlap ||
                         (setup.growth > 0) != (old.growth > 0) ||
                         ((setup.strategy != Strategy::Random || setup.edgePass) && !model.rule);
    // Everything is made before anything changes.
    std::unique_ptr<MovementRule> rule = newRule ? makeRule(setup) : nullptr;
    std::unique_ptr<Cutter> cutter = newCutter ? makeCutter(setup) : nullptr;
    // Decided by newRule and not by the pointer, because a null rule is a real result that must
    // replace the old one.
    if (newRule)
        model.rule = std::move(rule);
    // The grass is settled while the model still holds the old cutter and setup, and is detached
    // before the assignment destroys that cutter.
    if (newCutter) {
        // What the old cutter has under it was cut.
        model.grass.settle(model);
        model.grass.follow(nullptr);
        model.cutter = std::move(cutter);
    }
    const bool newStation = setup.station != old.station;
    model.setup = setup;
    // Called last, so the simulation finds the new rule, cutter and setup in place. Adding or
    // removing a station counts as a new one, just as moving it does.
    model.Simulation.SetupChanged(newStation);
}
