#include "ui/mowersettings.h"

#include "core/errors.h"
#include "ui/localenumbers.h"

#include <QLocale>

#include <cmath>
#include <string>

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

MowerSettings readMowerChoice(const MowerChoice& choice, const QLocale& locale)
{
    MowerSettings settings;
    settings.lanes = choice.lanes;
    if (!isEmpty(choice.cutWidth)) {
        const long double width = number(CutWidthField, choice.cutWidth, locale);
        if (!(width > 0))
            throw EConvertError(CutWidthField +
                                ": a cutter is more than 0 metres wide; leave the width empty "
                                "for the classic stamps");
        settings.cutWidth = width;
    }
    // Only lanes have an angle (the dialog offers the field only for them).
    if (choice.lanes && !isEmpty(choice.laneAngle))
        settings.laneAngle = number(LaneAngleField, choice.laneAngle, locale);

    const bool run = !isEmpty(choice.batteryRun);
    const bool charge = !isEmpty(choice.batteryCharge);
    if (run != charge)
        throw EConvertError("Battery: give both the run and the charge time in minutes, or "
                            "leave both empty for no battery");
    if (run) {
        Battery battery;
        battery.run = number(BatteryRunField, choice.batteryRun, locale);
        battery.charge = number(BatteryChargeField, choice.batteryCharge, locale);
        if (!(battery.run > 0))
            throw EConvertError(BatteryRunField + ": a battery runs more than 0 minutes");
        if (!(battery.charge >= 0))
            throw EConvertError(BatteryChargeField + ": a charge takes 0 minutes or more");
        settings.battery = battery;
    }
    return settings;
}
