#pragma once

#include "core/distancefield.h"
#include "core/errors.h"
#include "core/picturepixel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LawnPicture;

// What a mower with a charging station is doing.
enum class MowerState {
    Mowing,    // blades on, by its rule
    GoingHome, // blades off, the shortest way to the station
    Charging,  // at the station
    Waiting,   // at the station, for the next working hours
    GoingOut,  // blades off, leaving the station (the lanes mower back to its route)
};

// "mowing", "going home", "charging", "waiting", "going out".
const char* mowerStateName(MowerState state);

// Where the mower cannot go on because of the charging station: it cannot
// reach it, or not on one charge.
class EStationError : public Exception {
public:
    using Exception::Exception;
};

// How a run with a charging station spent its time beyond mowing. The
// calendar time is the mowing time plus all of these.
struct DayFigures {
    long double travelTime = 0;   // seconds driven home and out, blades off
    long double chargingTime = 0; // seconds
    long double waitingTime = 0;  // seconds at the station outside the working hours
    std::uint64_t tripsHome = 0;  // set out for the station
    std::uint64_t charges = 0;    // charges begun
};

// The day of a mower that lives at a charging station: its state, its
// battery, the way it drives home or out, and the accounting. TSimulation
// drives it; the readouts and reports read it.
class MowerDay {
public:
    MowerState state() const { return state_; }
    const DayFigures& figures() const { return figures_; }
    // Seconds of driving the battery holds now (infinity without one).
    long double charge() const { return charge_; }
    // The calendar clock in seconds from the midnight that starts day 1,
    // after `mowingTime` seconds of mowing. A run starts at the beginning
    // of its first working hours.
    long double clock(long double mowingTime) const
    {
        return startClock_ + calendarTime(mowingTime);
    }
    // The time from the start of the run: the mowing time and the rest.
    long double calendarTime(long double mowingTime) const
    {
        return mowingTime + figures_.travelTime + figures_.chargingTime + figures_.waitingTime;
    }
    long double startClock() const { return startClock_; }
    // The distances to the station over the lawn, once a run with a
    // station prepared them.
    const DistanceField* field() const { return field_.get(); }
    // The points the mower drives through on its way now (empty unless
    // going home or out), and how many it has reached.
    const std::vector<long double>& wayX() const { return wayX_; }
    const std::vector<long double>& wayY() const { return wayY_; }
    std::size_t wayDone() const { return wayDone_; }

    // The length in pixels of the way home from (x, y): to the centre of
    // the pixel the mower stands on, then the field's. A mower in the last
    // half pixel beyond the picture's right or bottom edge (where the step
    // lets it stand, also past black that reaches the edge) first drives
    // along that edge outside the picture, then straight onto the edge pixel
    // that is nearest home; a mower on
    // black (set down there by hand), straight to the neighbour that is
    // nearest home. Infinity when there is no way.
    long double homeDistance(long double x, long double y) const;

private:
    friend class TSimulation;

    // Where the way home from (x, y) reaches the field: its first pixel,
    // the point on the way there when it turns (or the pixel itself), and
    // the length from (x, y) to the station. False when there is no way.
    struct WayStart {
        PicturePixel pixel;
        long double turnX = 0;
        long double turnY = 0;
        long double length = 0;
    };
    bool wayStart(long double x, long double y, WayStart& start) const;
    // Plans the way home from (x, y), or out from the station to (x, y):
    // false when the station cannot be reached from there.
    bool planWay(long double x, long double y, bool out);
    void clearWay();

    MowerState state_ = MowerState::Mowing;
    bool started_ = false;  // the run's clock and battery are set
    bool prepared_ = false; // the start was checked since the last change
    long double charge_ = 0;
    long double startClock_ = 0;
    DayFigures figures_;
    long double phaseLeft_ = 0; // seconds of the charge or the wait still to go
    std::vector<long double> wayX_, wayY_;
    std::size_t wayDone_ = 0;
    // Where the lanes mower left its route.
    bool resumes_ = false;
    long double resumeX_ = 0;
    long double resumeY_ = 0;
    std::unique_ptr<DistanceField> field_;
};

// "the mower at (x, y) cannot reach the charging station" and the like,
// with the pixel the mower stands on.
std::string stationMessage(long double x, long double y, const std::string& what);
