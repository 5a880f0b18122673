#include "ui/backgroundwork.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace {

// A progress dialog that stays until the work has ended: Cancel, Escape and
// the title bar's close only ask the work to give up.
class WorkDialog : public QProgressDialog {
public:
    WorkDialog(const QString& label, QWidget* parent) : QProgressDialog(parent)
    {
        setObjectName(QStringLiteral("WorkProgress"));
        // The title is the work without its dots, and the dialog wide
        // enough for the title bar to show it whole.
        QString title = label;
        while (title.endsWith(u'.'))
            title.chop(1);
        setWindowTitle(title);
        setLabelText(label);
        setMinimumWidth(fontMetrics().horizontalAdvance(title) + 200);
        setRange(0, 1000);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
        setWindowModality(Qt::WindowModal);
        // Cancelled, it says so and waits for the work.
        disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
        connect(this, &QProgressDialog::canceled, this, [this] {
            asked = true;
            setLabelText(QStringLiteral("Cancelling..."));
            if (auto* button = findChild<QPushButton*>())
                button->setEnabled(false);
        });
    }
    bool asked = false;

protected:
    void reject() override { emit canceled(); }
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        emit canceled();
    }
};

} // namespace

void runInBackground(QWidget* parent, const QString& label,
                     const std::function<void(const WorkProgress&)>& work)
{
    struct Shared {
        std::atomic<bool> cancelled{false};
        std::atomic<int> permille{0};
        std::exception_ptr error;
        // Set when the work has returned, before the thread's finished
        // signal, which QThread sends before isFinished() turns true.
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Shared>();
    const WorkProgress progress = [shared](double done) {
        shared->permille.store(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000),
                               std::memory_order_relaxed);
        return !shared->cancelled.load(std::memory_order_relaxed);
    };
    std::unique_ptr<QThread> thread(QThread::create([&work, &progress, shared] {
        try {
            work(progress);
        } catch (...) {
            shared->error = std::current_exception();
        }
        shared->done.store(true);
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();

    // Short work passes without a dialog; input waits for its end.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(ProgressDialogDelay);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!shared->done.load()) {
        WorkDialog dialog(label, parent);
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog,
                         [shared] { shared->cancelled.store(true); });
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
            if (!dialog.asked)
                dialog.setValue(shared->permille.load(std::memory_order_relaxed));
        });
        tick.start(50);
        dialog.setValue(shared->permille.load(std::memory_order_relaxed));
        dialog.show();
        if (!shared->done.load())
            loop.exec();
    }
    thread->wait();
    if (shared->error)
        std::rethrow_exception(shared->error);
}
