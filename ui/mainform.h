#pragma once

#include "core/model.h"
#include "ui/errorreport.h"

#include <QLocale>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCloseEvent;

namespace Ui {
class TForm1;
}

// The main window: the lawn view on the left, the controls and readouts on
// the right. It owns the simulation model and drives it through the model's
// hooks. The handlers are the window's reactions to its controls; they raise
// the program's exceptions, and the window reports them where Qt called in,
// so that no exception crosses Qt's event dispatch.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `box` replaces the standard error box (tests record the reports);
    // `locale` gives the fields' decimal separator.
    explicit TForm1(QWidget* parent = nullptr, ErrorReport::Box box = {},
                    const QLocale& locale = QLocale::system());
    ~TForm1() override;

    Model& model() { return model_; }
    ErrorReport& errorReport() { return errors_; }
    // Where each run's seed comes from: the system's millisecond tick count
    // unless a test fixes it.
    void setTickCount(std::function<std::uint32_t()> tickCount);

    void FormCreate();
    void ButtonStartClick();
    void ButtonResetClick();
    // Any button; (x, y) in picture pixels.
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void EditWidthChange();
    void EditHeightChange();
    void EditSpeedChange();
    void Image2Click();
    void Label4Click();
    // The readouts: time, distance, heading, and the mowed share.
    void showTime();

    // True while a run is going on inside ButtonStartClick.
    bool running() const { return runDepth_ > 0; }

    // Shortest time between two screen updates during a run, milliseconds.
    static constexpr int FrameInterval = 16;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler for Qt and reports what it raised.
    template <class Handler>
    void guarded(Handler handler);
    void applyDesignedSizes();
    void connectHandlers();

    std::unique_ptr<Ui::TForm1> ui;
    Model model_;
    ErrorReport errors_;
    QLocale locale_;
    std::function<std::uint32_t()> tickCount_;
    int runDepth_ = 0; // runs nested inside one another
    QTimer frame_;           // a screen update happened less than a frame ago
    bool updateOwed_ = false; // updates were held back until the frame ends
};
