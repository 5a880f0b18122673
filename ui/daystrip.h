#pragma once

#include "core/mowerday.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// The mower's day at a glance, for a mower with a charging station: today
// from midnight to midnight as a strip coloured by what the mower did
// (mowing, driving home or out, charging, waiting), the battery's level
// drawn over it, and today's totals written under it. It is fed at each
// screen update of a run; a new day starts it afresh.
class DayStrip : public QWidget {
    Q_OBJECT
public:
    explicit DayStrip(QWidget* parent = nullptr);

    // What the mower was doing at calendar second `clock` (from the midnight
    // that starts day 1), and its battery in percent (none: no battery).
    struct Sample {
        double clock = 0;
        MowerState state = MowerState::Mowing;
        std::optional<double> battery;
    };
    void clear();
    // A sample of a later day starts that day with what the mower was doing
    // at its midnight (what the last sample said).
    void add(const Sample& sample);

    const QList<Sample>& samples() const { return samples_; }
    // The day shown, 1 for the first; 0 before any sample.
    int day() const { return day_; }

    // Today's seconds in each state so far, from the samples: each sample's
    // state lasts until the next.
    struct Totals {
        double mowing = 0, travel = 0, charging = 0, waiting = 0; // seconds
        int tripsHome = 0; // set out for the station
    };
    Totals totals() const;
    // "Today: mowing 0.5 h, 2 trips home, ...".
    QString totalsText() const;

    // The colour of each state on the strip.
    static QColor colourOf(MowerState state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Sample> samples_;
    int day_ = 0;
};
