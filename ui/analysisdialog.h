#pragma once

#include "core/lawnpicture.h"
#include "runs/analysis.h"
#include "runs/runspec.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class AnalysisResults;
class QCheckBox;
class QLabel;
class QLocale;
class QProgressBar;
class QPushButton;
class QSpinBox;
struct MowerChoice;

// The question as the window puts it: the lawn as its file has it, and a
// run of the window's mower (the Mower... choice with its station, hours
// and grass, the form's width, speed and slope), lasting its days. An
// empty `problem` says it can be asked; else why not.
struct AnalysisQuestion {
    std::optional<LawnPicture> lawn;
    RunSpec run;
    QString problem;
};
AnalysisQuestion windowQuestion(const QString& lawnFile, const MowerChoice& choice,
                                const QLocale& locale, long double width, long double speed,
                                bool slope);

// Simulation > Will it keep my lawn?...: the days, the seeds, the
// strategies and whether to find the capacity too; Start runs the analysis
// on every core in the background (runs/analysis), with its progress and
// the time left, and Cancel stops it. The window stays usable meanwhile;
// the answer opens in a results window.
class AnalysisDialog : public QDialog {
    Q_OBJECT
public:
    explicit AnalysisDialog(QWidget* parent = nullptr);
    // Lets the runs in progress stop, and waits for them.
    ~AnalysisDialog() override;

    // The question Start asks next.
    void setQuestion(AnalysisQuestion question);
    // Where the question comes from: asked by ask() and at each Start, so
    // that it is the window's as it is then.
    void setAsker(std::function<AnalysisQuestion()> asker) { asker_ = std::move(asker); }
    // The question from the asker now, unless an analysis is running.
    void ask();
    // Worker threads; 0 (the default): one per core.
    void setThreads(unsigned threads) { threads_ = threads; }

    bool running() const { return future_.valid(); }
    // The last analysis that ended, and its results window (null before).
    const Analysis* lastAnalysis() const { return last_.get(); }
    AnalysisResults* results() const { return results_; }
    // The analysis the fields ask for.
    AnalysisSpec job() const;

    void start();
    void cancel();

signals:
    // The analysis ended: cancelled, with an error, or answered.
    void ended();

private:
    void poll();
    void showIdle();
    void reject() override;

    AnalysisQuestion question_;
    std::function<AnalysisQuestion()> asker_;
    unsigned threads_ = 0;
    QSpinBox* days_;
    QSpinBox* seeds_;
    QCheckBox* random_;
    QCheckBox* lanes_;
    QCheckBox* capacity_;
    QLabel* mower_;
    QProgressBar* progress_;
    QLabel* progressText_;
    QPushButton* start_;
    QPushButton* cancel_;
    QPushButton* close_;
    QTimer poll_;
    QElapsedTimer clock_;
    std::shared_ptr<AnalysisControl> control_;
    std::future<Analysis> future_;
    std::shared_ptr<const Analysis> last_;
    AnalysisResults* results_ = nullptr;
};
