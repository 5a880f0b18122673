#include "ui/analysisresults.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Each strategy's colour in the charts, in the order of Strategies.
QColor strategyColour(Strategy s)
{
    return s == Strategy::Random ? QColor(0x1f, 0x77, 0xb4) : QColor(0xd6, 0x27, 0x28);
}

QString percent(long double share, int decimals = 1)
{
    return QStringLiteral("%1 %").arg(static_cast<double>(share * 100), 0, 'f', decimals);
}

QString metres(long double m) { return QStringLiteral("%1 m").arg(static_cast<double>(m), 0, 'f', 1); }

// A widget that paints with one of the drawings.
class Drawing : public QWidget {
public:
    Drawing(std::function<void(QPainter&, const QRect&)> paint, QSize hint, QWidget* parent)
        : QWidget(parent), paint_(std::move(paint)), hint_(hint)
    {
        setMinimumSize(hint / 2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return hint_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        paint_(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> paint_;
    QSize hint_;
};

} // namespace

void paintKeptChart(QPainter& p, const QRect& area, const Analysis& analysis)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm = p.fontMetrics();
    const int left = fm.horizontalAdvance(QStringLiteral("100 %")) + 14;
    const int bottom = 2 * fm.height() + 10;
    const int top = fm.height() + 10;
    const QRect plot = area.adjusted(left, top, -16, -bottom);
    std::int64_t days = static_cast<std::int64_t>(analysis.job.run.days);
    // The kept share's axis from the lowest tenth any run reached.
    long double lowest = 1;
    for (const StrategyAnalysis& one : analysis.strategies)
        for (const DayBand& b : one.keptByDay())
            lowest = std::min(lowest, b.least);
    lowest = std::min<long double>(lowest, analysis.job.run.mower.keepPercent / 100);
    const double floorShare = std::max(0.0, std::floor(static_cast<double>(lowest) * 10 - 0.5) / 10);
    const auto x = [&](double day) { return plot.left() + plot.width() * day / std::max<double>(1, days); };
    const auto y = [&](double share) {
        return plot.bottom() - plot.height() * (share - floorShare) / (1 - floorShare);
    };
    // Axes and grid.
    p.setPen(QColor(0xdd, 0xdd, 0xdd));
    for (double s = floorShare; s <= 1.0001; s += 0.1)
        p.drawLine(QPointF(plot.left(), y(s)), QPointF(plot.right(), y(s)));
    p.setPen(Qt::black);
    p.drawRect(plot);
    for (double s = floorShare; s <= 1.0001; s += 0.1)
        p.drawText(QRectF(area.left(), y(s) - fm.height() / 2.0, left - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 %").arg(std::lround(s * 100)));
    const std::int64_t step = std::max<std::int64_t>(1, days / 10);
    for (std::int64_t d = 0; d <= days; d += step) {
        p.drawLine(QPointF(x(d), plot.bottom()), QPointF(x(d), plot.bottom() + 4));
        p.drawText(QRectF(x(d) - 30, plot.bottom() + 5, 60, fm.height()), Qt::AlignCenter,
                   QString::number(d));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 5 + fm.height(), plot.width(), fm.height()),
               Qt::AlignCenter, QStringLiteral("day"));
    p.drawText(QRectF(area.left(), area.top() + 4, area.width(), fm.height()), Qt::AlignCenter,
               QStringLiteral("Kept at the end of each day: median over %1 seeds, band from least to most")
                   .arg(analysis.job.seeds));
    // The keep line.
    const double keep = static_cast<double>(analysis.job.run.mower.keepPercent / 100);
    QPen keepPen(QColor(0x2c, 0xa0, 0x2c), 1.5, Qt::DashLine);
    p.setPen(keepPen);
    p.drawLine(QPointF(plot.left(), y(keep)), QPointF(plot.right(), y(keep)));
    p.drawText(QRectF(plot.left() + 4, y(keep) - fm.height() - 1, plot.width(), fm.height()),
               Qt::AlignLeft, QStringLiteral("keep %1 %").arg(keep * 100));
    // Each strategy: band, then median.
    int legendY = plot.bottom() - 6 -
                  static_cast<int>(analysis.strategies.size()) * (fm.height() + 2);
    for (const StrategyAnalysis& one : analysis.strategies) {
        const std::vector<DayBand> bands = one.keptByDay();
        if (bands.empty())
            continue;
        QColor colour = strategyColour(one.strategy);
        QPainterPath band;
        band.moveTo(x(bands.front().day), y(static_cast<double>(bands.front().most)));
        for (const DayBand& b : bands)
            band.lineTo(x(b.day), y(static_cast<double>(b.most)));
        for (auto it = bands.rbegin(); it != bands.rend(); ++it)
            band.lineTo(x(it->day), y(static_cast<double>(it->least)));
        band.closeSubpath();
        QColor fill = colour;
        fill.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(band);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2));
        QPolygonF median;
        for (const DayBand& b : bands)
            median << QPointF(x(b.day), y(static_cast<double>(b.median)));
        p.drawPolyline(median);
        for (const QPointF& pt : median)
            p.drawEllipse(pt, 2.5, 2.5);
        // The legend at the lower right, below the keep line's shares.
        const int lx = plot.right() - 150;
        p.fillRect(QRectF(lx, legendY, 22, 10), fill);
        p.drawLine(QPointF(lx, legendY + 5), QPointF(lx + 22, legendY + 5));
        p.setPen(Qt::black);
        p.drawText(QRectF(lx + 28, legendY - 3, 120, fm.height()), Qt::AlignLeft,
                   QString::fromLatin1(strategyName(one.strategy)));
        legendY += fm.height() + 2;
    }
    p.restore();
}

void paintTroubleChart(QPainter& p, const QRect& area, const StrategyAnalysis& one)
{
    p.save();
    const QFontMetrics fm = p.fontMetrics();
    const QImage picture = troubleImage(one.trouble);
    const int legendWidth = fm.horizontalAdvance(QStringLiteral("100 %")) + 34;
    const int top = fm.height() + 8;
    p.drawText(QRect(area.left(), area.top() + 2, area.width(), fm.height()), Qt::AlignCenter,
               QStringLiteral("Trouble spots of %1: share of %2 day-ends above the tolerance")
                   .arg(QString::fromLatin1(strategyName(one.strategy)))
                   .arg(one.trouble.dayEnds()));
    const QRect room = area.adjusted(6, top, -legendWidth - 12, -fm.height() - 8);
    if (!picture.isNull() && room.width() > 0 && room.height() > 0) {
        const QSize shown = picture.size().scaled(room.size(), Qt::KeepAspectRatio);
        const QRect target(room.left() + (room.width() - shown.width()) / 2, room.top(),
                           shown.width(), shown.height());
        p.drawImage(target, picture);
        p.setPen(Qt::gray);
        p.drawRect(target.adjusted(0, 0, -1, -1));
        // The scale beside it, never at the bottom, always at the top.
        const QRect bar(area.right() - legendWidth, target.top(), 16, target.height());
        for (int i = 0; i < bar.height(); ++i) {
            const long double share =
                1 - static_cast<long double>(i) / std::max(1, bar.height() - 1);
            p.setPen(QColor(troubleColour(share)));
            p.drawLine(bar.left(), bar.top() + i, bar.right(), bar.top() + i);
        }
        p.setPen(Qt::black);
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        for (int k = 0; k <= 4; ++k) {
            const int yy = bar.top() + (bar.height() - 1) * (4 - k) / 4;
            p.drawLine(bar.right(), yy, bar.right() + 4, yy);
            p.drawText(QRect(bar.right() + 6, yy - fm.height() / 2, legendWidth, fm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1 %").arg(k * 25));
        }
        const QString noLawn = QStringLiteral("black: no lawn");
        p.drawText(QRect(area.right() - fm.horizontalAdvance(noLawn) - 4, bar.bottom() + 4,
                         fm.horizontalAdvance(noLawn) + 4, fm.height()),
                   Qt::AlignRight, noLawn);
    }
    p.restore();
}

AnalysisResults::AnalysisResults(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("AnalysisResults"));
    setWindowTitle(QStringLiteral("Will it keep my lawn? - the answer"));
    chart_ = new Drawing(
        [this](QPainter& p, const QRect& r) {
            if (analysis_)
                paintKeptChart(p, r, *analysis_);
        },
        QSize(560, 320), this);
    chart_->setObjectName(QStringLiteral("ChartKept"));
    capacity_ = new QLabel;
    capacity_->setObjectName(QStringLiteral("LabelCapacity"));
    capacity_->setWordWrap(true);
    table_ = new QTableWidget;
    table_->setObjectName(QStringLiteral("TableAnalysis"));
    table_->setColumnCount(5);
    table_->setHorizontalHeaderLabels({QStringLiteral("Runs keeping"), QStringLiteral("Least kept"),
                                       QStringLiteral("Mowing h a day"), QStringLiteral("Trips a day"),
                                       QStringLiteral("Travel share")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mapChoice_ = new QComboBox;
    mapChoice_->setObjectName(QStringLiteral("ComboTroubleMap"));
    map_ = new Drawing(
        [this](QPainter& p, const QRect& r) {
            const int i = mapChoice_->currentIndex();
            if (analysis_ && i >= 0 && static_cast<std::size_t>(i) < analysis_->strategies.size())
                paintTroubleChart(p, r, analysis_->strategies[static_cast<std::size_t>(i)]);
        },
        QSize(480, 360), this);
    map_->setObjectName(QStringLiteral("MapTrouble"));
    connect(mapChoice_, &QComboBox::currentIndexChanged, map_, qOverload<>(&QWidget::update));

    auto* save = new QPushButton(QStringLiteral("&Save..."));
    save->setObjectName(QStringLiteral("ButtonAnalysisSave"));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    connect(save, &QPushButton::clicked, this, &AnalysisResults::saveClicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(chart_, 1);
    leftColumn->addWidget(capacity_);
    leftColumn->addWidget(table_);
    auto* rightColumn = new QVBoxLayout;
    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(new QLabel(QStringLiteral("Map of:")));
    mapRow->addWidget(mapChoice_, 1);
    rightColumn->addLayout(mapRow);
    rightColumn->addWidget(map_, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(leftColumn, 3);
    columns->addLayout(rightColumn, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(1100, 640);
}

void AnalysisResults::show(std::shared_ptr<const Analysis> analysis)
{
    analysis_ = std::move(analysis);
    fill();
    QWidget::show();
}

void AnalysisResults::fill()
{
    const Analysis& a = *analysis_;
    QStringList capacity;
    table_->setRowCount(static_cast<int>(a.strategies.size()));
    QStringList rows;
    mapChoice_->blockSignals(true);
    mapChoice_->clear();
    for (std::size_t i = 0; i < a.strategies.size(); ++i) {
        const StrategyAnalysis& one = a.strategies[i];
        const QString name = QString::fromLatin1(strategyName(one.strategy));
        rows << name;
        mapChoice_->addItem(name);
        const auto cell = [&](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            table_->setItem(static_cast<int>(i), column, item);
        };
        cell(0, QStringLiteral("%1 of %2").arg(one.runsKeeping()).arg(one.runs.size()));
        cell(1, percent(one.leastKept()));
        cell(2, QString::number(static_cast<double>(one.mowingHoursADay()), 'f', 2));
        const std::optional<long double> trips = one.tripsADay();
        cell(3, trips ? QString::number(static_cast<double>(*trips), 'f', 2) : QStringLiteral("-"));
        const std::optional<long double> travel = one.travelShare();
        cell(4, travel ? percent(*travel) : QStringLiteral("-"));
        if (const std::optional<CapacityAnswer>& c = one.capacity) {
            const Capacity& found = c->found;
            if (found.area) {
                const auto m2 = [](const std::optional<long double>& a) {
                    return a ? QString::number(static_cast<double>(*a), 'f', 0) : QStringLiteral("?");
                };
                capacity << QStringLiteral("Capacity of %1: %2 m\u00b2 of lawn (%3 to %4 m\u00b2), "
                                           "%5 wide, %6 m\u00b2 a working hour")
                                .arg(name, m2(found.area), m2(found.areaLow), m2(found.areaHigh),
                                     metres(found.width))
                                .arg(static_cast<double>(found.m2PerWorkingHour), 0, 'f', 1);
            } else {
                capacity << QStringLiteral("Capacity of %1: none (%2)")
                                .arg(name, QString::fromStdString(found.noAnswer));
            }
        }
    }
    mapChoice_->blockSignals(false);
    mapChoice_->setCurrentIndex(0);
    table_->setVerticalHeaderLabels(rows);
    const QString verdict =
        QStringLiteral("The lawn is %1 m wide; %2 days, %3 seeds a strategy. A run keeps the lawn "
                       "when %4 % of it is within the tolerance at the end of each of the last seven days.")
            .arg(static_cast<double>(a.job.run.width))
            .arg(a.job.run.days)
            .arg(a.job.seeds)
            .arg(static_cast<double>(a.job.run.mower.keepPercent));
    capacity_->setText(capacity.isEmpty()
                           ? verdict
                           : verdict + u'\n' + capacity.join(QStringLiteral("\n")));
    table_->resizeRowsToContents();
    table_->clearSelection();
    table_->setCurrentItem(nullptr);
    int height = table_->horizontalHeader()->height() + 2 * table_->frameWidth();
    for (int r = 0; r < table_->rowCount(); ++r)
        height += table_->rowHeight(r);
    table_->setFixedHeight(height);
    chart_->update();
    map_->update();
}

QImage AnalysisResults::keptChart(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (analysis_) {
        QPainter p(&image);
        paintKeptChart(p, image.rect(), *analysis_);
    }
    return image;
}

QImage AnalysisResults::troubleChart(std::size_t strategy, QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (analysis_ && strategy < analysis_->strategies.size()) {
        QPainter p(&image);
        paintTroubleChart(p, image.rect(), analysis_->strategies[strategy]);
    }
    return image;
}

QStringList AnalysisResults::savedFiles(const QString& studyFile, const Analysis& analysis)
{
    const QFileInfo info(studyFile);
    const QString base = info.dir().filePath(info.completeBaseName());
    QStringList files{studyFile, base + QStringLiteral(".sqlite"), base + QStringLiteral("-kept.png")};
    for (const StrategyAnalysis& one : analysis.strategies)
        files << base + QStringLiteral("-trouble-%1.png").arg(QString::fromLatin1(strategyName(one.strategy)));
    return files;
}

void AnalysisResults::save(const QString& studyFile)
{
    if (!analysis_)
        throw std::runtime_error("nothing to save yet");
    const QStringList files = savedFiles(studyFile, *analysis_);
    saveAnalysis(*analysis_, files[0].toStdString(), files[1].toStdString());
    const auto write = [](const QImage& image, const QString& file) {
        if (!image.save(file, "PNG"))
            throw std::runtime_error(file.toStdString() + ": the picture cannot be written");
    };
    write(keptChart(QSize(900, 520)), files[2]);
    for (std::size_t i = 0; i < analysis_->strategies.size(); ++i)
        write(troubleChart(i, QSize(760, 560)), files[static_cast<qsizetype>(3 + i)]);
}

void AnalysisResults::saveClicked()
{
    const QString suggested = QStringLiteral("lawn-question.toml");
    const QString file =
        chooser_ ? chooser_(suggested)
                 : QFileDialog::getSaveFileName(this, QStringLiteral("Save the analysis"), suggested,
                                                QStringLiteral("Study files (*.toml)"));
    if (file.isEmpty())
        return;
    try {
        save(file);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Save the analysis"),
                             QStringLiteral("The analysis was not saved: %1").arg(QString::fromStdString(e.what())));
    }
}
