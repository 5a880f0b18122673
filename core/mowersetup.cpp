#include "core/mowersetup.h"

#include "core/disccutter.h"
#include "core/lanes/lanesmower.h"
#include "core/model.h"

#include <cmath>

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

bool strategyEnds(Strategy strategy)
{
    return strategy != Strategy::Random;
}

std::optional<Strategy> strategyNamed(std::string_view name)
{
    for (Strategy strategy : Strategies)
        if (name == strategyName(strategy))
            return strategy;
    return std::nullopt;
}

std::string strategyNames()
{
    std::string names;
    for (Strategy strategy : Strategies)
        names += (names.empty() ? "" : ", ") + std::string(strategyName(strategy));
    return names;
}

ESetupError::ESetupError(Field field, const std::string& requirement)
    : Exception("not " + requirement), field(field), requirement(requirement)
{
}

void checkMowerSetup(const MowerSetup& setup)
{
    using Field = ESetupError::Field;
    if (setup.cutWidth && !(*setup.cutWidth > 0 && std::isfinite(*setup.cutWidth)))
        throw ESetupError(Field::CutWidth, "a width above 0 metres");
    if (!std::isfinite(setup.laneAngleDegrees))
        throw ESetupError(Field::LaneAngle, "a finite angle in degrees");
    if (setup.battery) {
        if (!(setup.battery->run > 0 && std::isfinite(setup.battery->run)))
            throw ESetupError(Field::BatteryRun, "a run time above 0 minutes");
        if (!(setup.battery->charge >= 0 && std::isfinite(setup.battery->charge)))
            throw ESetupError(Field::BatteryCharge, "a charge time of 0 minutes or more");
    }
}

std::unique_ptr<MovementRule> makeRule(const MowerSetup& setup)
{
    switch (setup.strategy) {
    case Strategy::Random:
        return nullptr;
    case Strategy::Lanes:
        return std::make_unique<LanesMower>(laneAngleFromDegrees(setup.laneAngleDegrees));
    }
    return nullptr;
}

std::unique_ptr<Cutter> makeCutter(const MowerSetup& setup)
{
    if (!setup.cutWidth)
        return nullptr;
    return std::make_unique<DiscCutter>(*setup.cutWidth);
}

void fitMowerSetup(Model& model, const MowerSetup& setup)
{
    checkMowerSetup(setup);
    const MowerSetup& old = model.setup;
    const bool newCutter = setup.cutWidth != old.cutWidth;
    // A rule plans for its angle and the width of the cut.
    const bool newRule = setup.strategy != old.strategy ||
                         setup.laneAngleDegrees != old.laneAngleDegrees || newCutter ||
                         (setup.strategy != Strategy::Random && !model.rule);
    // Everything is made before anything changes.
    std::unique_ptr<MovementRule> rule = newRule ? makeRule(setup) : nullptr;
    std::unique_ptr<Cutter> cutter = newCutter ? makeCutter(setup) : nullptr;
    if (newRule)
        model.rule = std::move(rule);
    if (newCutter)
        model.cutter = std::move(cutter);
    model.setup = setup;
}
