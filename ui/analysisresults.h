#pragma once

#include "core/lawnpicture.h"
#include "runs/analysis.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPainter;
class QRect;
class QTableWidget;

// The answer to "Will it keep my lawn?": the kept share against the day for
// each strategy (the median over the seeds, a band from the least to the
// most, and the keep line), the capacity, a table of the runs' figures, and
// the map of trouble spots over the lawn with its colour scale. Save writes
// the analysis as a study file with its results database, and each chart
// as PNG.
class AnalysisResults : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisResults(QWidget* parent = nullptr);

    // Shows `analysis` (kept, shared with the dialog).
    void show(std::shared_ptr<const Analysis> analysis);
    using QWidget::show;
    const Analysis* analysis() const { return analysis_.get(); }

    // Where Save writes the study: a file dialog, unless a test answers in
    // its place (an empty name means cancelled).
    using SaveChooser = std::function<QString(const QString& suggested)>;
    void setSaveChooser(SaveChooser chooser) { chooser_ = std::move(chooser); }
    // Writes the study `studyFile`, its database beside it (the same name
    // with .sqlite), and the charts as PNG: NAME-kept.png and
    // NAME-trouble-STRATEGY.png. Raises std::runtime_error (a
    // ResultsDbError too) with what failed.
    void save(const QString& studyFile);
    // The files save() writes for `studyFile`, the study first.
    static QStringList savedFiles(const QString& studyFile, const Analysis& analysis);

    // The charts as pictures, as the window draws them.
    QImage keptChart(QSize size) const;
    QImage troubleChart(std::size_t strategy, QSize size) const;

private:
    void saveClicked();
    void fill();

    std::shared_ptr<const Analysis> analysis_;
    QWidget* chart_;
    QLabel* capacity_;
    QTableWidget* table_;
    QComboBox* mapChoice_;
    QWidget* map_;
    SaveChooser chooser_;
};

// The drawings themselves, for the widgets and for the pictures saved.
void paintKeptChart(QPainter& painter, const QRect& area, const Analysis& analysis);
void paintTroubleChart(QPainter& painter, const QRect& area, const StrategyAnalysis& one);
