/*
 * Keeps the user's choices between sessions in the application's QSettings store. Each method
 * opens its own QSettings object, so nothing is cached here and a getter sees what the last setter
 * stored. Values read back are checked, since a settings file can be edited by hand: numbers that
 * don't parse or are out of range count as not set.
 */
#include "ui/keptsettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

namespace {

const QString RecentKey = QStringLiteral("recentFiles");
const QString OpenFolderKey = QStringLiteral("folders/open");
const QString SaveFolderKey = QStringLiteral("folders/save");
const QString PaceKey = QStringLiteral("pace");
const QString ZoomKey = QStringLiteral("view/zoom");
const QString GeometryKey = QStringLiteral("window/geometry");
const QString MowerKey = QStringLiteral("mower");
const QString Fit = QStringLiteral("fit");

// Written as a negated comparison so that NaN is refused too.
std::optional<double> positiveNumber(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number > 0))
        return std::nullopt;
    return number;
}

} // namespace

QStringList KeptSettings::recentFiles() const
{
    QStringList files = QSettings().value(RecentKey).toStringList();
    // Drops empty entries before cutting the list, so they take no place from real files.
    files.removeAll(QString());
    return files.mid(0, RecentFiles);
}

void KeptSettings::addRecentFile(const QString& file)
{
    // Made absolute so that one file reached by different relative paths has a single entry.
    const QString path = QFileInfo(file).absoluteFilePath();
    QStringList files = recentFiles();
    // Removing the path first moves a known file to the front: adding b to a, b, c gives b, a, c.
    files.removeAll(path);
    files.prepend(path);
    QSettings().setValue(RecentKey, files.mid(0, RecentFiles));
}

void KeptSettings::removeRecentFile(const QString& file)
{
    QStringList files = recentFiles();
    files.removeAll(file);
    QSettings().setValue(RecentKey, files);
}

void KeptSettings::clearRecentFiles()
{
    QSettings().remove(RecentKey);
}

QString KeptSettings::openFolder() const
{
    return QSettings().value(OpenFolderKey).toString();
}

void KeptSettings::setOpenFolder(const QString& folder)
{
    QSettings().setValue(OpenFolderKey, folder);
}

QString KeptSettings::saveFolder() const
{
    return QSettings().value(SaveFolderKey).toString();
}

void KeptSettings::setSaveFolder(const QString& folder)
{
    QSettings().setValue(SaveFolderKey, folder);
}

std::optional<double> KeptSettings::pace() const
{
    bool ok = false;
    const double pace = QSettings().value(PaceKey).toDouble(&ok);
    // Zero is a valid pace, unlike a zoom scale; a missing value fails the conversion and gives
    // nullopt.
    if (!ok || !(pace >= 0))
        return std::nullopt;
    return pace;
}

void KeptSettings::setPace(double pace)
{
    QSettings().setValue(PaceKey, pace);
}

// The outer optional is empty when nothing usable is stored; a filled outer one with an empty
// inner one means fit.
std::optional<std::optional<double>> KeptSettings::zoom() const
{
    const QVariant value = QSettings().value(ZoomKey);
    if (value.toString() == Fit)
        return std::optional<double>();
    if (const std::optional<double> scale = positiveNumber(value))
        return scale;
    return std::nullopt;
}

void KeptSettings::setZoom(std::optional<double> scale)
{
    QSettings().setValue(ZoomKey, scale ? QVariant(*scale) : QVariant(Fit));
}

QByteArray KeptSettings::windowGeometry() const
{
    return QSettings().value(GeometryKey).toByteArray();
}

void KeptSettings::setWindowGeometry(const QByteArray& geometry)
{
    QSettings().setValue(GeometryKey, geometry);
}

QVariant KeptSettings::mowerChoice() const
{
    QSettings settings;
    // A choice stored as one value comes back as it is; otherwise the keys of the group are
    // gathered into a map, and without any the result is an invalid QVariant.
    if (settings.contains(MowerKey))
        return settings.value(MowerKey);
    settings.beginGroup(MowerKey);
    const QStringList keys = settings.childKeys();
    if (keys.isEmpty())
        return {};
    QVariantMap choice;
    for (const QString& key : keys)
        choice[key] = settings.value(key);
    return choice;
}

void KeptSettings::setMowerChoice(const QVariant& choice)
{
    QSettings settings;
    // Removes the single value and the whole group, so a new map doesn't mix with old keys and an
    // old single value can't hide the new group.
    settings.remove(MowerKey);
    if (choice.typeId() != QMetaType::QVariantMap) {
        settings.setValue(MowerKey, choice);
        return;
    }
    // A key each, which a settings file shows as plain text.
    settings.beginGroup(MowerKey);
    const QVariantMap map = choice.toMap();
    for (auto entry = map.begin(); entry != map.end(); ++entry)
        settings.setValue(entry.key(), entry.value());
}

void KeptSettings::clear()
{
    QSettings().clear();
}
