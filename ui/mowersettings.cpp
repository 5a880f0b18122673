/*
 * Moves the mower's settings between three forms: the texts as typed (MowerChoice), the checked
 * MowerSetup, and the map kept in the user's settings. readMowerChoice fills a MowerSetup text by
 * text, leaves the default where a text is blank, and has the whole judged at the end;
 * checkStationOnLawn then takes that setup and adds what needs the lawn's picture. What they
 * refuse leaves as an EConvertError whose message is ready to show. Captions and keys come from
 * the settings table, and one list pairing core fields with MowerChoice members serves saving,
 * loading and the error messages.
 */
#include "ui/mowersettings.h"

#include "core/errors.h"
#include "core/wireways.h"
#include "runs/settings.h"
#include "ui/localenumbers.h"

#include <QLocale>
#include <QVariantMap>

#include <cmath>

#include <string>
#include <utility>
#include <vector>

namespace {

// The dialog's caption of a field, from the settings table, so that a
// message says which one.
std::string caption(ESetupError::Field field)
{
    // A field without a row gives a null pointer here, and so an empty caption.
    const RunSetting* setting = settingOfField(field);
    return setting ? std::string(setting->label) : std::string();
}

// These are filled during static initialisation, so the settings table must already be usable
// then, before main starts. They are std::string because they are joined into exception messages.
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
const std::string GuideField = caption(ESetupError::Field::Guide);
const std::string StartPointsField = caption(ESetupError::Field::StartPoints);

// The key must be in the settings table: the pointer is dereferenced without a check, so callers
// pass fixed keys such as "lane_overlap".
const RunSetting& row(std::string_view key)
{
    return *settingOfKey(key);
}

// A number of a row of the settings table, within the row's limits as the
// command line and a study check them; the message names the field.
long double rowNumber(std::string_view key, const QString& text, const QLocale& locale,
                      MowerSetup& setup)
{
    const RunSetting& setting = row(key);
    // Parsing has a handler of its own because its error is a whole message that only lacks the
    // caption, while the limit check below gives just the end of a sentence.
    const long double value = [&] {
        try {
            return textToFloat(text, locale);
        } catch (const EConvertError& e) {
            throw EConvertError(std::string(setting.label) + ": " + e.what());
        }
    }();
    // applySetting works on a RunSpec, so the mower goes into a temporary one and comes back
    // afterwards. What earlier fields have set travels along, and when the value is refused the
    // caller's setup is still as it was.
    RunSpec probe;
    probe.mower = setup;
    try {
        applySetting(setting, probe, value);
    } catch (const SettingError& e) {
        // The SettingError's text is the requirement alone, so it is put after "is not" to finish
        // the sentence.
        throw EConvertError(std::string(setting.label) + ": \"" + text.trimmed().toStdString() +
                            "\" is not " + e.what());
    }
    // The caller gets the value through setup; the returned number is the same value as parsed.
    setup = probe.mower;
    return value;
}

// Spaces alone count as blank too, so that readMowerChoice keeps the default for them instead of
// refusing them as no number.
bool isEmpty(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Only parses. Limits are left to checkMowerSetupFor at the end of readMowerChoice, whereas
// rowNumber checks its row's limits at once.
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
    // With any other count of parts both flags stay false, so "115" and "1, 2, 3" end in the same
    // message as "115, x". A number too large for long long fails as well. A negative one passes,
    // since only the form is checked here.
    const QStringList parts = text.split(u',');
    bool xOk = false, yOk = false;
    const long long x = parts.size() == 2 ? parts[0].trimmed().toLongLong(&xOk) : 0;
    const long long y = parts.size() == 2 ? parts[1].trimmed().toLongLong(&yOk) : 0;
    if (!xOk || !yOk)
        throw EConvertError(StationField + ": \"" + text.trimmed().toStdString() +
                            "\" is not two whole numbers x, y (picture pixels)");
    return {x, y};
}

// "D1:P1,D2:P2" as the command line writes it, the numbers in the locale:
// where its decimal separator is a comma, the points are separated by ';'
// only (';' always separates them).
std::vector<StartPoint> startPoints(const QString& text, const QLocale& locale)
{
    // With a decimal comma, "0,5:50;2:50" has to keep its comma inside 0,5. With a decimal point,
    // "0.5:50,2:50" first becomes "0.5:50;2:50". Both then split into the points (0.5, 50) and (2,
    // 50).
    const bool commaDecimal = locale.decimalPoint() == QStringLiteral(",");
    QString items = text;
    if (!commaDecimal)
        items.replace(u',', u';');
    std::vector<StartPoint> points;
    for (const QString& item : items.split(u';')) {
        const QStringList parts = item.split(u':');
        // The handler replaces whatever is thrown in here, "no D:P" included, with one message
        // that quotes the whole field. A ';' at the end is refused too: the empty item after it
        // has one part, not two.
        try {
            if (parts.size() != 2)
                throw EConvertError("no D:P");
            points.push_back({textToFloat(parts[0], locale), textToFloat(parts[1], locale)});
        } catch (const EConvertError&) {
            throw EConvertError(StartPointsField + ": \"" + text.trimmed().toStdString() +
                                "\" is not start points " +
                                (commaDecimal ? "\"D1:P1;D2:P2\"" : "\"D1:P1,D2:P2\"") +
                                " (metres along the guide wire, percent of the sessions)");
        }
    }
    return points;
}

} // namespace

namespace {

// The keys of a kept choice. The strategy is kept by its name.
const QString StrategyKey = QStringLiteral("strategy");
// The edge pass is a bool and not a text, so it has a key of its own instead of an entry in
// ChoiceTexts.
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
    {ESetupError::Field::LaneOverlap, &MowerChoice::laneOverlap},
    {ESetupError::Field::Guide, &MowerChoice::guide},
    {ESetupError::Field::StartPoints, &MowerChoice::startPoints},
};

// The size is passed along because a string_view need not end in a zero.
QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

// The texts kept by the settings table's kept keys, beyond those with a
// core field of their own: the corridor shares the way home's field.
const std::pair<std::string_view, QString MowerChoice::*> KeptTexts[] = {
    {"guide_corridor", &MowerChoice::guideCorridor},
};

// The choices of a list, kept by their names.
const QString WayHomeKey = keyText(settingOfKey("way_home")->kept);
const QString BoundaryKey = keyText(settingOfKey("boundary_direction")->kept);
const QString StartDayKey = keyText(settingOfKey("start_day")->kept);

// Unlike caption(), this allows for no missing row: a field listed in ChoiceTexts must have one in
// the settings table.
QString keptKey(ESetupError::Field field)
{
    const std::string_view key = settingOfField(field)->kept;
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

// A kept text: a settings file written by hand may hold "6, 4" without
// quotes, which reads as a list.
QString keptText(const QVariant& value)
{
    // Joining with ", " restores the form that pixel() reads. A key that is not in the map arrives
    // as an invalid QVariant and gives an empty text, the same as a field left blank.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                     : value.toString();
}

} // namespace

// The texts are stored as typed, unparsed, so even a wrong one survives. A number written with a
// decimal comma keeps it, and reads back rightly only in a locale that uses one.
QVariant keptMowerChoice(const MowerChoice& choice)
{
    QVariantMap kept;
    kept[StrategyKey] = QString::fromUtf8(strategyName(choice.strategy));
    kept[EdgePassKey] = choice.edgePass;
    for (const auto& [field, text] : ChoiceTexts)
        kept[keptKey(field)] = choice.*text;
    for (const auto& [key, text] : KeptTexts)
        kept[keyText(settingOfKey(key)->kept)] = choice.*text;
    kept[WayHomeKey] = QString::fromLatin1(wayHomeName(choice.wayHome));
    // True is written as "right" and false as "left". mowerChoiceFromKept compares with "right",
    // so the two places must change together.
    kept[BoundaryKey] = choice.boundaryLawnOnTheLeft ? QStringLiteral("right") : QStringLiteral("left");
    kept[StartDayKey] = QString::fromLatin1(WorkingHours::weekdayName(choice.startDay));
    return kept;
}

// Starts from a default MowerChoice. A strategy, way home or weekday whose name is not known keeps
// its default, and a QVariant that is no map converts to an empty one, which leaves the texts
// empty and the flags false.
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
    for (const auto& [key, text] : KeptTexts)
        choice.*text = keptText(map.value(keyText(settingOfKey(key)->kept)));
    if (const std::optional<WayHome> way = wayHomeNamed(keptText(map.value(WayHomeKey)).toStdString()))
        choice.wayHome = *way;
    // Anything but "right", a missing key included, reads as false, which is also the default.
    choice.boundaryLawnOnTheLeft = keptText(map.value(BoundaryKey)) == QStringLiteral("right");
    if (const std::optional<int> day =
            WorkingHours::weekdayNamed(keptText(map.value(StartDayKey)).toStdString()))
        choice.startDay = *day;
    return choice;
}

// Plain digits without group separators, whatever the locale, because pixel() has to read the text
// back.
QString stationText(int x, int y)
{
    return QStringLiteral("%1, %2").arg(x).arg(y);
}

// Call it with the setup that readMowerChoice made from this same choice: the checks use the
// setup's pixels and distances, and the choice's texts serve only to quote what was typed. The
// overload called first does the pixel checks and knows nothing of captions.
void checkStationOnLawn(const MowerSetup& setup, const MowerChoice& choice,
                        const LawnPicture& lawn, long double metresPerPixel)
{
    try {
        checkStationOnLawn(setup, lawn);
    } catch (const ESetupError& e) {
        // An error on any field but the guide is reported against the station.
        const bool guide = e.field == ESetupError::Field::Guide;
        throw EConvertError((guide ? GuideField : StationField) + ": \"" +
                            (guide ? choice.guide : choice.station).trimmed().toStdString() +
                            "\" is not " + e.requirement);
    }
    // The wire's length as the mower follows it, pixel by pixel.
    const std::vector<PicturePixel> wire = wirePixels(setup.guide);
    // A diagonal step counts the square root of 2, a straight one 1. The pixels (0,0), (1,1),
    // (2,1) give 2.414, which at 0.1 metres a pixel is 0.24 m. With fewer than two pixels the
    // length stays 0, and any start point further out than 0 is refused; one exactly at the end
    // passes.
    long double length = 0;
    for (std::size_t i = 1; i < wire.size(); ++i)
        length += wire[i].x != wire[i - 1].x && wire[i].y != wire[i - 1].y ? std::sqrt(2.0L) : 1.0L;
    for (const StartPoint& p : setup.startPoints)
        if (p.distance > length * metresPerPixel)
            throw EConvertError(StartPointsField + ": \"" + choice.startPoints.trimmed().toStdString() +
                                "\" is not start points on the guide wire: it is " +
                                QString::number(static_cast<double>(length * metresPerPixel), 'f', 2)
                                    .toStdString() +
                                " m long");
}

// The first text that fails ends the reading, so the user sees one error at a time, in the order
// of the steps below.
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
        // split() gives at least one item, so front() is there. "45" sets laneAngleDegrees alone;
        // "0;90" sets it to 0 and also fills laneAnglesDegrees with 0 and 90. The list therefore
        // stays untouched for a single angle.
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
    // The throw above has ruled out one time without the other, so run alone stands for both.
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
    // The lanes' overlap, as the angle, only for lanes.
    if (choice.strategy == Strategy::Lanes && !isEmpty(choice.laneOverlap))
        rowNumber("lane_overlap", choice.laneOverlap, locale, setup);
    setup.startDay = choice.startDay;
    setup.wayHome = choice.wayHome;
    setup.boundaryLawnOnTheLeft = choice.boundaryLawnOnTheLeft;
    if (!isEmpty(choice.guide)) {
        // As the command line writes it; spaces read as nothing.
        QString text = choice.guide;
        text.remove(u' ');
        const std::optional<std::vector<PicturePixel>> guide = readGuide(text.toStdString());
        // The message quotes the text as typed, not the copy without spaces, and takes the
        // expected form from the guide's row in the settings table.
        if (!guide)
            throw EConvertError(GuideField + ": \"" + choice.guide.trimmed().toStdString() +
                                "\" is not " + std::string(row("guide").type));
        setup.guide = *guide;
    }
    if (!isEmpty(choice.guideCorridor))
        rowNumber("guide_corridor", choice.guideCorridor, locale, setup);
    if (!isEmpty(choice.startPoints))
        setup.startPoints = startPoints(choice.startPoints, locale);
    // This comes last because it needs the finished setup, and number() has left the limits of its
    // values to it.
    try {
        checkMowerSetupFor(setup, lawnWidth, pixelWidth);
    } catch (const ESetupError& e) {
        // Finds the typed text to quote for the field at fault. The way home is picked from a list
        // and has no entry in ChoiceTexts, so its name is used; for a field with neither, the
        // quotes stay empty.
        QString text;
        for (const auto& [field, member] : ChoiceTexts)
            if (field == e.field)
                text = choice.*member;
        if (e.field == ESetupError::Field::WayHome)
            text = QString::fromLatin1(wayHomeName(choice.wayHome));
        throw EConvertError(caption(e.field) + ": \"" + text.trimmed().toStdString() + "\" is not " +
                            e.requirement);
    }
    return setup;
}
