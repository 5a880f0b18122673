#include "ui/mowersettings.h"

#include "core/errors.h"
#include "ui/localenumbers.h"

#include <QLocale>

#include <string>
#include <utility>

namespace {

// The dialog's captions of the fields, so that a message says which one.
const std::string CutWidthField = "Cut width (m)";
const std::string LaneAngleField = "Lane angle (\u00b0)";
const std::string BatteryRunField = "Battery run (min)";
const std::string BatteryChargeField = "Charge (min)";

bool isEmpty(const QString& text)
{
    return text.trimmed().isEmpty();
}

long double number(const std::string& field, const QString& text, const QLocale& locale)
{
    try {
        return textToFloat(text, locale);
    } catch (const EConvertError& e) {
        throw EConvertError(field + ": " + e.what());
    }
}

} // namespace

MowerSetup readMowerChoice(const MowerChoice& choice, const QLocale& locale,
                           long double lawnWidth, long long pixelWidth)
{
    MowerSetup setup;
    setup.strategy = choice.strategy;
    if (!isEmpty(choice.cutWidth))
        setup.cutWidth = number(CutWidthField, choice.cutWidth, locale);
    // Only lanes have an angle (the dialog offers the field only for them).
    if (choice.strategy == Strategy::Lanes && !isEmpty(choice.laneAngleDegrees))
        setup.laneAngleDegrees = number(LaneAngleField, choice.laneAngleDegrees, locale);

    const bool run = !isEmpty(choice.batteryRun);
    const bool charge = !isEmpty(choice.batteryCharge);
    if (run != charge)
        throw EConvertError("Battery: give both the run and the charge time in minutes, or "
                            "leave both empty for no battery");
    if (run) {
        Battery battery;
        battery.run = number(BatteryRunField, choice.batteryRun, locale);
        battery.charge = number(BatteryChargeField, choice.batteryCharge, locale);
        setup.battery = battery;
    }
    try {
        checkMowerSetupFor(setup, lawnWidth, pixelWidth);
    } catch (const ESetupError& e) {
        using Field = ESetupError::Field;
        const auto [caption, text] = [&]() -> std::pair<std::string, QString> {
            switch (e.field) {
            case Field::CutWidth:
                return {CutWidthField, choice.cutWidth};
            case Field::LaneAngle:
                return {LaneAngleField, choice.laneAngleDegrees};
            case Field::BatteryRun:
                return {BatteryRunField, choice.batteryRun};
            case Field::BatteryCharge:
                return {BatteryChargeField, choice.batteryCharge};
            }
            return {};
        }();
        throw EConvertError(caption + ": \"" + text.trimmed().toStdString() + "\" is not " +
                            e.requirement);
    }
    return setup;
}
