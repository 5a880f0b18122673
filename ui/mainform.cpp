#include "ui/mainform.h"

#include "core/readouts.h"
#include "ui/lawnfile.h"
#include "ui/localenumbers.h"
#include "ui/slopeillustration.h"
#include "ui_mainform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

const QString LawnFileName = QStringLiteral("area2.bmp");

// The system's tick count in milliseconds, wrapping at 32 bits.
std::uint32_t millisecondTicks()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

TForm1::TForm1(QWidget* parent, ErrorReport::Box box, const QLocale& locale)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), errors_(std::move(box)),
      locale_(locale), tickCount_(&millisecondTicks)
{
    ui->setupUi(this);
    // The form's place on the screen, which uic does not take from the form.
    move(187, 108);
    applyDesignedSizes();
    ui->Image1->setPicture(&model_.picture);
    ui->Image2->setPixmap(QPixmap::fromImage(slopeIllustration()));
    // The designed speed is written with a comma; in a locale that writes
    // a point it would be no number, and the program would start with an
    // error and no lawn.
    ui->EditSpeed->setText(designedSpeedText(locale_));

    // The model's option flags follow the check boxes at every change.
    model_.hooks.slope = ui->CheckBoxSlope->isChecked();
    model_.hooks.fast = ui->CheckBoxFast->isChecked();
    connect(ui->CheckBoxSlope, &QCheckBox::toggled, this,
            [this](bool on) { model_.hooks.slope = on; });
    connect(ui->CheckBoxFast, &QCheckBox::toggled, this,
            [this](bool on) { model_.hooks.fast = on; });
    model_.hooks.startStop = [this] { ButtonStartClick(); };
    model_.hooks.refresh = [this] {
        showTime();
        // Only what the stamps changed since the last refresh is painted.
        const LawnPicture::Rect changed = model_.picture.takeChanged();
        ui->Image1->update(QRect(changed.left, changed.top, changed.width, changed.height));
        QCoreApplication::processEvents();
    };

    frame_.setSingleShot(true);
    frame_.setInterval(FrameInterval);
    connect(&frame_, &QTimer::timeout, this, [this] {
        if (updateOwed_) {
            updateOwed_ = false;
            QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
        }
    });

    // Connected only now, so that building the form fires no field change.
    connectHandlers();
    guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::setTickCount(std::function<std::uint32_t()> tickCount)
{
    tickCount_ = std::move(tickCount);
}

template <class Handler>
void TForm1::guarded(Handler handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        errors_.report(QString::fromUtf8(e.what()));
    }
}

void TForm1::applyDesignedSizes()
{
    // Character heights are pixels, which a Designer font cannot hold; the
    // form keeps them as a "characterHeight" property. The form comes first
    // so that the children take its face.
    QList<QWidget*> widgets{this};
    widgets += findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        const QVariant height = w->property("characterHeight");
        if (height.isValid()) {
            QFont font = w->font();
            font.setPixelSize(height.toInt());
            w->setFont(font);
        }
    }
    // Controls marked "autoSize" take the size of their caption in the face
    // we have, keeping their place.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("autoSize").toBool())
            w->resize(w->sizeHint());
}

void TForm1::connectHandlers()
{
    connect(ui->ButtonStart, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonStartClick(); }); });
    connect(ui->ButtonReset, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonResetClick(); }); });
    connect(ui->Image1, &LawnView::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
                guarded([=, this] { Image1MouseDown(button, shift, x, y); });
            });
    connect(ui->EditWidth, &QLineEdit::textChanged, this,
            [this] { guarded([this] { EditWidthChange(); }); });
    connect(ui->EditHeight, &QLineEdit::textChanged, this,
            [this] { guarded([this] { EditHeightChange(); }); });
    connect(ui->EditSpeed, &QLineEdit::textChanged, this,
            [this] { guarded([this] { EditSpeedChange(); }); });
    ui->Image2->installEventFilter(this);
    ui->Label4->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui->Image2)
            guarded([this] { Image2Click(); });
        else if (watched == ui->Label4)
            guarded([this] { Label4Click(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate()
{
    // The model's three objects exist with the form; the fields fill them.
    EditSpeedChange();
    EditWidthChange();
    EditHeightChange();
    ButtonResetClick();
}

void TForm1::ButtonStartClick()
{
    TSimulation& simulation = model_.Simulation;
    if (!simulation.Stopped) {
        simulation.Stop();
        ui->ButtonStart->setText(QStringLiteral("Start"));
        ui->ButtonReset->setEnabled(true);
        return;
    }
    model_.random.seed(tickCount_());
    ui->ButtonStart->setText(QStringLiteral("Stop"));
    ui->ButtonReset->setEnabled(false);
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(runDepth_);
    // Returns when the run has ended; whoever ended it restored the caption.
    simulation.Run();
}

void TForm1::ButtonResetClick()
{
    // Read in full before anything changes: a missing or unreadable file
    // leaves the picture, the sizes, the clock and the readouts as they were.
    LawnPicture lawn = loadLawnPicture(LawnFileName);
    model_.setPicture(std::move(lawn));
    ui->Image1->fitToPicture();
    model_.Simulation.Reset();
    showTime();
}

void TForm1::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    // The stamps show at the next event processing.
    ui->Image1->update();
    model_.Mower.X = x;
    model_.Mower.Y = y;
    model_.Mower.Move();
}

void TForm1::EditWidthChange()
{
    model_.Area.Width = textToFloat(ui->EditWidth->text(), locale_);
}

void TForm1::EditHeightChange()
{
    model_.Area.Height = textToFloat(ui->EditHeight->text(), locale_);
}

void TForm1::EditSpeedChange()
{
    model_.Mower.Speed = textToFloat(ui->EditSpeed->text(), locale_);
}

void TForm1::Image2Click() {}

void TForm1::Label4Click() {}

void TForm1::showTime()
{
    ui->LabelTime->setText(QString::fromStdString(timeReadout(model_.Simulation.Time)));
    ui->LabelPath->setText(QString::fromStdString(pathReadout(model_.Mower.Path)));
    ui->LabelAngle->setText(QString::fromStdString(angleReadout(model_.Mower.Angle)));
    ui->LabelMowed->setText(mowedReadout(static_cast<double>(model_.picture.coverage()), locale_));
}

bool TForm1::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest || model_.Simulation.Stopped)
        return QWidget::event(event);
    // During a run the screen follows at most once a frame. Refreshes come
    // far more often than a screen shows frames (fast mode refreshes every
    // 2000 steps, a fraction of a millisecond apart), and painting the lawn
    // and readouts and handing them to the display can cost as much as those
    // steps. Qt gathers every change in the window into one update request;
    // one that comes within a frame of the last waits for the frame's end,
    // so the last refresh of a run always reaches the screen.
    if (frame_.isActive()) {
        updateOwed_ = true;
        return true;
    }
    QElapsedTimer painting;
    painting.start();
    const bool handled = QWidget::event(event);
    // Where the display is slow (a remote or virtual X server) the frames
    // grow longer, so that the screen takes at most a tenth of the run.
    const auto paintMs = static_cast<int>(painting.nsecsElapsed() / 1000000);
    frame_.start(std::max(FrameInterval, 9 * paintMs));
    return handled;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // From now on errors go to standard error only: a box's event loop
    // would return at once once the application is ending.
    errors_.setEnding();
    if (running()) {
        // The run goes on with the window open; the application leaves its
        // event loop as soon as the Start handler returns.
        event->ignore();
        QCoreApplication::exit(0);
        return;
    }
    event->accept();
}
