#pragma once

// The main window as the window tests drive it.

#include "core/model.h"
#include "ui/errorreport.h"
#include "ui/lawnview.h"
#include "ui/mainform.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QLocale>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

// The windows of a test keep their settings in a folder of the test's own,
// never in the user's.
inline void keepSettingsApart()
{
    static QTemporaryDir folder;
    QCoreApplication::setOrganizationName(QStringLiteral("VerdanoTests"));
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, scope, folder.path());
}
Q_COREAPP_STARTUP_FUNCTION(keepSettingsApart)

// Text as a widget shows it, without its mnemonic marks ("&Start" shows
// as "Start").
inline QString shownText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// A window whose error reports are recorded instead of shown, whose runs
// are seeded with a fixed tick count, and whose pace runs on a clock of its
// own that moves only when the pacer waits, so that runs never sleep, and
// whose questions are answered by `confirmed`. It
// starts without kept settings unless told to keep what an earlier window
// left.
struct Window {
    enum class Settings { Fresh, Kept };
    explicit Window(const QLocale& locale = QLocale::c(),
                    const QString& lawnFile = TForm1::DefaultLawnFile,
                    Settings settings = Settings::Fresh)
        : fresh(settings == Settings::Fresh && (QSettings().clear(), true)),
          form(
              nullptr,
              [this](const QString&, const QString& text) {
                  reports << text;
                  return true;
              },
              locale, lawnFile)
    {
        form.setTickCount([] { return 7u; });
        form.setConfirm([this](const QString&, const QString& question) {
            questions << question;
            return confirmed;
        });
        form.pacer().setClock([this] { return clock; },
                              [this](Pacer::TimePoint due) {
                                  waits << std::chrono::duration<double>(due - clock).count();
                                  clock = due;
                              });
    }

    Model& model() { return form.model(); }
    template <class T>
    T* child(const char* name)
    {
        T* widget = form.findChild<T*>(name);
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    QString label(const char* name) { return child<QLabel>(name)->text(); }
    QString caption(const char* name) { return shownText(child<QAbstractButton>(name)->text()); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    void click(const char* name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }
    // A click on the view where it shows picture pixel (x, y).
    void clickLawn(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        auto* view = child<LawnView>("Image1");
        QTest::mouseClick(view, button, {}, view->viewPixelOf(x, y));
    }

    // Clicks Start and calls `atRefresh` with the number of each refresh,
    // after the window's own refresh. Returns the number of refreshes.
    int runWith(const std::function<void(int)>& atRefresh)
    {
        int refreshes = 0;
        const auto original = model().hooks.refresh;
        model().hooks.refresh = [&, original] {
            original();
            ++refreshes;
            // A run the test forgot to stop would never end.
            if (refreshes > 100000)
                model().Simulation.Stop();
            atRefresh(refreshes);
        };
        click("ButtonStart");
        model().hooks.refresh = original;
        return refreshes;
    }

    bool fresh;          // before the form, which reads the settings
    QStringList reports; // before the form: it reports while it is built
    Pacer::TimePoint clock{};
    QList<double> waits; // seconds the pacer waited, one entry per wait
    QStringList questions; // what the window asked before acting
    bool confirmed = true; // the answer to them
    TForm1 form;
};

inline QString report(const QString& message)
{
    return ErrorReport::text(message);
}

// Opens the Mower... dialog with a click and hands it to `act` once it
// shows; a dialog that `act` left open is cancelled. False when no dialog
// showed.
inline bool withMowerDialog(Window& w, const std::function<void(QDialog*)>& act)
{
    bool shown = false;
    QTimer::singleShot(0, &w.form, [&] {
        auto* dialog = w.form.findChild<QDialog*>("MowerDialog");
        if (!dialog || !dialog->isVisible())
            return;
        shown = true;
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    w.click("ButtonMower");
    return shown;
}
