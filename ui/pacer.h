#pragma once

#include <chrono>
#include <functional>

// Holds a run in normal mode to a pace: so many simulated seconds for every
// second on the wall clock. The driver hands it the simulation's clock after
// every step; when the wall clock is ahead of the step's due time the pacer
// waits (the window's wait keeps handling events), and when it is behind the
// step goes on at once so that the run catches up. The clock and the wait
// are given, so that tests run it on a clock of their own without sleeping.
class Pacer {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Now = std::function<TimePoint()>;
    // Returns at `due`, or earlier when something needs the run at once (a
    // stop, a new pace); the pacer asks no more of it.
    using Wait = std::function<void(TimePoint due)>;

    // Simulated seconds per wall-clock second that means "no waiting".
    static constexpr double AsFastAsPossible = 0;
    // Behind by more than this (a modal dialog held the run, the display is
    // too slow for the pace), the pacer stops trying to catch up and counts
    // on from where it is.
    static constexpr std::chrono::milliseconds MaxLag{250};
    // The longest a single step is waited for, whatever the fields say.
    static constexpr std::chrono::hours MaxWait{24};

    // Without a clock and a wait the steady clock and a plain sleep.
    explicit Pacer(Now now = {}, Wait wait = {});

    void setClock(Now now, Wait wait);
    // The wall clock the pacer goes by.
    TimePoint now() const { return now_(); }

    double pace() const { return pace_; }
    // Takes effect from the next step: the step just made counts as made now.
    void setPace(double simulatedSecondsPerSecond);

    // The next step starts a fresh count (a run starts, or fast mode ran in
    // between), with no waiting for it.
    void restart() { anchored_ = false; }

    // After a step that left the simulation's clock at `time` seconds: waits
    // until the step is due. A step that took no simulated time is never
    // waited for; a clock going backwards (a negative speed) paces by the
    // time it covers.
    void step(long double time);

private:
    void anchor(TimePoint wall);

    Now now_;
    Wait wait_;
    double pace_ = 100;
    bool anchored_ = false;
    long double lastTime_ = 0; // the simulation's clock at the last step, seconds
    TimePoint anchorWall_{};   // the wall-clock time the count starts from
    long double owed_ = 0;     // wall-clock seconds the steps since then are owed
};
