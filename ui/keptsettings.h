#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// What the window keeps from one run of the program to the next, in the
// user's settings (QSettings under the application's organisation and
// name): the files opened last, the folders of Open and Save, the pace,
// the zoom, the window's place and size, and the Mower... dialog's choice.
// The form's own fields are not kept: they start as the form defines them.
// Every read gives what the last write of any window left.
class KeptSettings {
public:
    static constexpr int RecentFiles = 8; // the most the list holds

    // The files opened last, the newest first.
    QStringList recentFiles() const;
    // Puts `file` (made absolute) first, once.
    void addRecentFile(const QString& file);
    void removeRecentFile(const QString& file);
    void clearRecentFiles();

    // The folder the last Open (Save) was in; empty when none is kept.
    QString openFolder() const;
    void setOpenFolder(const QString& folder);
    QString saveFolder() const;
    void setSaveFolder(const QString& folder);

    // Simulated seconds per second on the clock.
    std::optional<double> pace() const;
    void setPace(double pace);

    // The view's zoom: none for Fit, else screen pixels per picture pixel.
    // Empty when nothing is kept.
    std::optional<std::optional<double>> zoom() const;
    void setZoom(std::optional<double> scale);

    // QWidget::saveGeometry's bytes.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);

    // The Mower... dialog's choice, in whatever form the dialog writes it;
    // a map is kept as a group of keys.
    QVariant mowerChoice() const;
    void setMowerChoice(const QVariant& choice);

    // Forgets everything kept.
    void clear();
};
