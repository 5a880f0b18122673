#include "ui/mowersettings.h"

#include "core/errors.h"
#include "runs/settings.h"
#include "ui/localenumbers.h"

#include <QLocale>
#include <QVariantMap>

#include <string>
#include <utility>
#include <vector>

namespace {

// The dialog's caption of a field, from the settings table, so that a
// message says which one.
std::string caption(ESetupError::Field field)
{
    const RunSetting* setting = settingOfField(field);
    return setting ? std::string(setting->label) : std::string();
}

const std::string CutWidthField = caption(ESetupError::Field::CutWidth);
const std::string BodyWidthField = caption(ESetupError::Field::BodyWidth);
const std::string LaneAngleField = caption(ESetupError::Field::LaneAngle);
const std::string BatteryRunField = caption(ESetupError::Field::BatteryRun);
const std::string BatteryChargeField = caption(ESetupError::Field::BatteryCharge);
const std::string TurnTimeField = caption(ESetupError::Field::TurnTime);
const std::string SlopeDriftField = caption(ESetupError::Field::SlopeDrift);
const std::string StationField = caption(ESetupError::Field::Station);
const std::string HoursField = caption(ESetupError::Field::Hours);
const std::string GrowthField = caption(ESetupError::Field::Growth);
const std::string ToleranceField = caption(ESetupError::Field::Tolerance);
const std::string KeepField = caption(ESetupError::Field::Keep);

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
const QString EdgePassKey = QString::fromLatin1(settingOfKey("edge_pass")->kept.data(),
                                                 static_cast<qsizetype>(settingOfKey("edge_pass")->kept.size()));

// Every text field with the field of the core it sets: its key is the
// settings table's.
const std::pair<ESetupError::Field, QString MowerChoice::*> ChoiceTexts[] = {
    {ESetupError::Field::CutWidth, &MowerChoice::cutWidth},
    {ESetupError::Field::BodyWidth, &MowerChoice::bodyWidth},
    {ESetupError::Field::LaneAngle, &MowerChoice::laneAngleDegrees},
    {ESetupError::Field::BatteryRun, &MowerChoice::batteryRun},
    {ESetupError::Field::BatteryCharge, &MowerChoice::batteryCharge},
    {ESetupError::Field::TurnTime, &MowerChoice::turnTime},
    {ESetupError::Field::SlopeDrift, &MowerChoice::slopeDrift},
    {ESetupError::Field::Station, &MowerChoice::station},
    {ESetupError::Field::Hours, &MowerChoice::hours},
    {ESetupError::Field::Growth, &MowerChoice::growth},
    {ESetupError::Field::Tolerance, &MowerChoice::tolerance},
    {ESetupError::Field::Keep, &MowerChoice::keepPercent},
};

QString keptKey(ESetupError::Field field)
{
    const std::string_view key = settingOfField(field)->kept;
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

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
    for (const auto& [field, text] : ChoiceTexts)
        kept[keptKey(field)] = choice.*text;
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
    for (const auto& [field, text] : ChoiceTexts)
        choice.*text = keptText(map.value(keptKey(field)));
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
    if (!isEmpty(choice.bodyWidth))
        setup.bodyWidth = number(BodyWidthField, choice.bodyWidth, locale);
    // Only lanes have an angle (the dialog offers the field only for them):
    // one, or several separated by ';' (the locale's decimal separator may
    // be a comma), taken in turn.
    if (choice.strategy == Strategy::Lanes && !isEmpty(choice.laneAngleDegrees)) {
        std::vector<long double> angles;
        for (const QString& text : choice.laneAngleDegrees.split(u';'))
            angles.push_back(number(LaneAngleField, text, locale));
        setup.laneAngleDegrees = angles.front();
        if (angles.size() > 1)
            setup.laneAnglesDegrees = angles;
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
        QString text;
        for (const auto& [field, member] : ChoiceTexts)
            if (field == e.field)
                text = choice.*member;
        throw EConvertError(caption(e.field) + ": \"" + text.trimmed().toStdString() + "\" is not " +
                            e.requirement);
    }
    return setup;
}
