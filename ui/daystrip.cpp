/*
 * Keeps the samples of a single calendar day and turns them into a coloured strip, a battery line
 * and totals. add() is the way in: it drops the old samples when the day changes, then asks for a
 * repaint. Painting and totals() both read a sample's state as lasting until the next one, so the
 * newest sample has no length yet. Samples are expected in clock order, as nothing here sorts
 * them.
 */
#include "ui/daystrip.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double Day = 86400; // seconds
constexpr int StripHeight = 18; // pixels

} // namespace

DayStrip::DayStrip(QWidget* parent) : QWidget(parent)
{
    // The colours named here repeat those of colourOf(), so change both together.
    setToolTip(QStringLiteral("Today from midnight to midnight: mowing (green), driving home or "
                              "out (blue), charging (yellow), waiting (grey); the line is the "
                              "battery"));
    setMinimumHeight(sizeHint().height());
}

QColor DayStrip::colourOf(MowerState state)
{
    switch (state) {
    case MowerState::Mowing:
        return QColor(0x3c, 0xa0, 0x3c);
    case MowerState::GoingHome:
    case MowerState::GoingOut:
        return QColor(0x3a, 0x78, 0xd8);
    case MowerState::Charging:
        return QColor(0xf0, 0xc0, 0x20);
    case MowerState::Waiting:
        return QColor(0xb0, 0xb0, 0xb0);
    }
    return Qt::gray;
}

void DayStrip::clear()
{
    samples_.clear();
    day_ = 0;
    update();
}

void DayStrip::add(const Sample& sample)
{
    // Days count from 1: clock 86399 gives day 1 and 86400 gives day 2.
    const int day = static_cast<int>(std::floor(sample.clock / Day)) + 1;
    if (day != day_) {
        std::optional<Sample> carried;
        // Only the day straight after carries the last state over; after a longer jump or a step
        // back the strip starts empty. With charging at 86390 and the next sample at 86460, a
        // charging sample is put at 86400, so day 2 begins with 60 seconds of charging.
        if (!samples_.isEmpty() && day == day_ + 1) {
            carried = samples_.last();
            carried->clock = (day - 1) * Day;
        }
        samples_.clear();
        if (carried)
            samples_.append(*carried);
        day_ = day;
    }
    samples_.append(sample);
    update();
}

DayStrip::Totals DayStrip::totals() const
{
    Totals t;
    for (qsizetype i = 0; i < samples_.size(); ++i) {
        const MowerState state = samples_[i].state;
        // A trip counts where the state turns to GoingHome, not at each sample of it. A first
        // sample exactly at midnight is taken as carried over, its trip having been counted the
        // day before.
        if (state == MowerState::GoingHome && (i == 0 || samples_[i - 1].state != state) &&
            !(i == 0 && samples_[i].clock == (day_ - 1) * Day))
            ++t.tripsHome;
        // This comes after the trip count, so that a trip just begun is counted though it has no
        // duration yet.
        if (i + 1 == samples_.size())
            break;
        const double lasted = samples_[i + 1].clock - samples_[i].clock;
        switch (state) {
        case MowerState::Mowing:
            t.mowing += lasted;
            break;
        case MowerState::GoingHome:
        case MowerState::GoingOut:
            t.travel += lasted;
            break;
        case MowerState::Charging:
            t.charging += lasted;
            break;
        case MowerState::Waiting:
            t.waiting += lasted;
            break;
        }
    }
    return t;
}

QString DayStrip::totalsText() const
{
    const Totals t = totals();
    const auto hours = [](double seconds) {
        return QString::number(seconds / 3600, 'f', 1) + QStringLiteral(" h");
    };
    return QStringLiteral("Today: mowing %1, %2 %3 home, travel %4, charging %5, waiting %6")
        .arg(hours(t.mowing))
        .arg(t.tripsHome)
        .arg(t.tripsHome == 1 ? QStringLiteral("trip") : QStringLiteral("trips"))
        .arg(hours(t.travel), hours(t.charging), hours(t.waiting));
}

QSize DayStrip::sizeHint() const
{
    // The day's name, the strip and two lines of totals.
    return QSize(260, StripHeight + 3 * fontMetrics().height() + 6);
}

void DayStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect strip(0, fontMetrics().height() + 2, width() - 1, StripHeight);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, width(), fontMetrics().height()), Qt::AlignLeft,
               day_ > 0 ? QStringLiteral("Day %1").arg(day_) : QStringLiteral("The mower's day"));
    p.fillRect(strip, palette().base());
    const double midnight = (day_ - 1) * Day;
    const auto xOf = [&](double clock) {
        // On day 2, clock 108000 is 21600 seconds past midnight, a quarter of the way along.
        return strip.left() + (clock - midnight) / Day * strip.width();
    };
    // Each sample's state until the next sample.
    for (qsizetype i = 0; i + 1 < samples_.size(); ++i) {
        const double from = xOf(samples_[i].clock);
        const double to = xOf(samples_[i + 1].clock);
        // At least one pixel wide, so that brief states still show.
        p.fillRect(QRectF(from, strip.top(), std::max(1.0, to - from), strip.height()),
                   colourOf(samples_[i].state));
    }
    QPainterPath battery;
    for (const Sample& s : samples_) {
        if (!s.battery)
            continue;
        // In the strip of 18 pixels, 100 percent lies 16 above the bottom row, just inside the
        // frame.
        const QPointF at(xOf(s.clock), strip.bottom() - *s.battery / 100 * (strip.height() - 2));
        if (battery.elementCount() == 0)
            battery.moveTo(at);
        else
            battery.lineTo(at);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.drawPath(battery);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(palette().color(QPalette::Mid));
    // Drawn last, so the fills don't cover the frame.
    p.drawRect(strip);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, strip.bottom() + 3, width(), height() - strip.bottom() - 3),
               Qt::AlignLeft | Qt::TextWordWrap, day_ > 0 ? totalsText() : QString());
}
