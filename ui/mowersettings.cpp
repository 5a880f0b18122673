#include "ui/mowersettings.h"

#include "core/errors.h"
#include "ui/localenumbers.h"

#include <QLocale>
#include <QVariantMap>

#include <string>
#include <utility>
#include <vector>

namespace {

// The dialog's captions of the fields, so that a message says which one.
const std::string CutWidthField = "Cut width (m)";
const std::string LaneAngleField = "Lane angle (\u00b0)";
const std::string BatteryRunField = "Battery run (min)";
const std::string BatteryChargeField = "Charge (min)";
const std::string TurnTimeField = "Turn time (s)";
const std::string SlopeDriftField = "Slope drift (\u00b0/m)";
const std::string StationField = "Charging station (x, y)";
const std::string HoursField = "Working hours";
const std::string GrowthField = "Growth (mm/day)";
const std::string ToleranceField = "Tolerance (mm)";
const std::string KeepField = "Keep (%)";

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

// "115, 192": two whole numbers, a comma between them.
PicturePixel pixel(const QString& text)
{
    const QStringList parts = text.split(u',');
    bool xOk = false, yOk = false;
    const long long x = parts.size() == 2 ? parts[0].trimmed().toLongLong(&xOk) : 0;
    const long long y = parts.size() == 2 ? parts[1].trimmed().toLongLong(&yOk) : 0;
    if (!xOk || !yOk)
        throw EConvertError(StationField + ": \"" + text.trimmed().toStdString() +
                            "\" is not two whole numbers x, y (picture pixels)");
    return {x, y};
}

} // namespace

namespace {

// The keys of a kept choice. The strategy is kept by its name.
const QString StrategyKey = QStringLiteral("strategy");
const QString EdgePassKey = QStringLiteral("edgePass");

// Every text field with its key.
constexpr std::pair<const char*, QString MowerChoice::*> KeptTexts[] = {
    {"cutWidth", &MowerChoice::cutWidth},
    {"laneAngle", &MowerChoice::laneAngleDegrees},
    {"batteryRun", &MowerChoice::batteryRun},
    {"batteryCharge", &MowerChoice::batteryCharge},
    {"turnTime", &MowerChoice::turnTime},
    {"slopeDrift", &MowerChoice::slopeDrift},
    {"station", &MowerChoice::station},
    {"hours", &MowerChoice::hours},
    {"growth", &MowerChoice::growth},
    {"tolerance", &MowerChoice::tolerance},
    {"keep", &MowerChoice::keepPercent},
};

// A kept text: a settings file written by hand may hold "6, 4" without
// quotes, which reads as a list.
QString keptText(const QVariant& value)
{
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                     : value.toString();
}

} // namespace

QVariant keptMowerChoice(const MowerChoice& choice)
{
    QVariantMap kept;
    kept[StrategyKey] = QString::fromUtf8(strategyName(choice.strategy));
    kept[EdgePassKey] = choice.edgePass;
    for (const auto& [key, text] : KeptTexts)
        kept[QString::fromLatin1(key)] = choice.*text;
    return kept;
}

MowerChoice mowerChoiceFromKept(const QVariant& kept)
{
    MowerChoice choice;
    const QVariantMap map = kept.toMap();
    if (const std::optional<Strategy> strategy =
            strategyNamed(keptText(map.value(StrategyKey)).toStdString()))
        choice.strategy = *strategy;
    choice.edgePass = map.value(EdgePassKey).toBool();
    for (const auto& [key, text] : KeptTexts)
        choice.*text = keptText(map.value(QString::fromLatin1(key)));
    return choice;
}

QString stationText(int x, int y)
{
    return QStringLiteral("%1, %2").arg(x).arg(y);
}

void checkStationOnLawn(const MowerSetup& setup, const MowerChoice& choice,
                        const LawnPicture& lawn)
{
    try {
        checkStationOnLawn(setup, lawn);
    } catch (const ESetupError& e) {
        throw EConvertError(StationField + ": \"" + choice.station.trimmed().toStdString() +
                            "\" is not " + e.requirement);
    }
}

MowerSetup readMowerChoice(const MowerChoice& choice, const QLocale& locale,
                           long double lawnWidth, long long pixelWidth)
{
    MowerSetup setup;
    setup.strategy = choice.strategy;
    if (!isEmpty(choice.cutWidth))
        setup.cutWidth = number(CutWidthField, choice.cutWidth, locale);
    // Only lanes have an angle (the dialog offers the field only for them):
    // one, or several separated by ';' (the locale's decimal separator may
    // be a comma), taken in turn.
    if (choice.strategy == Strategy::Lanes && !isEmpty(choice.laneAngleDegrees)) {
        std::vector<long double> angles;
        for (const QString& text : choice.laneAngleDegrees.split(u';'))
            angles.push_back(number(LaneAngleField, text, locale));
        setup.laneAngleDegrees = angles.front();
        if (angles.size() > 1)
            setup.laneAngles = angles;
    }
    if (!isEmpty(choice.turnTime))
        setup.turnTime = number(TurnTimeField, choice.turnTime, locale);
    if (!isEmpty(choice.slopeDrift))
        setup.slopeDrift = number(SlopeDriftField, choice.slopeDrift, locale);
    setup.edgePass = choice.edgePass;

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
    if (!isEmpty(choice.station))
        setup.station = pixel(choice.station);
    if (!isEmpty(choice.hours)) {
        const std::optional<WorkingHours> hours =
            WorkingHours::parse(choice.hours.trimmed().toStdString());
        if (!hours)
            throw EConvertError(HoursField + ": \"" + choice.hours.trimmed().toStdString() +
                                "\" is not working hours " + WorkingHours::format());
        setup.hours = *hours;
    }
    if (!isEmpty(choice.growth))
        setup.growth = number(GrowthField, choice.growth, locale);
    if (!isEmpty(choice.tolerance))
        setup.tolerance = number(ToleranceField, choice.tolerance, locale);
    if (!isEmpty(choice.keepPercent))
        setup.keepPercent = number(KeepField, choice.keepPercent, locale);
    try {
        checkMowerSetupFor(setup, lawnWidth, pixelWidth);
    } catch (const ESetupError& e) {
        using Field = ESetupError::Field;
        const auto [caption, text] = [&]() -> std::pair<std::string, QString> {
            switch (e.field) {
            case Field::CutWidth:
                return {CutWidthField, choice.cutWidth};
            case Field::LaneAngle:
            case Field::LaneOverlap: // the dialog keeps the default, never out of range
                return {LaneAngleField, choice.laneAngleDegrees};
            case Field::BatteryRun:
                return {BatteryRunField, choice.batteryRun};
            case Field::BatteryCharge:
                return {BatteryChargeField, choice.batteryCharge};
            case Field::TurnTime:
                return {TurnTimeField, choice.turnTime};
            case Field::SlopeDrift:
                return {SlopeDriftField, choice.slopeDrift};
            case Field::Station:
                return {StationField, choice.station};
            case Field::Hours:
                return {HoursField, choice.hours};
            case Field::Growth:
                return {GrowthField, choice.growth};
            case Field::Tolerance:
                return {ToleranceField, choice.tolerance};
            case Field::Keep:
                return {KeepField, choice.keepPercent};
            }
            return {};
        }();
        throw EConvertError(caption + ": \"" + text.trimmed().toStdString() + "\" is not " +
                            e.requirement);
    }
    return setup;
}
