#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Cutter;
class DiscCutter;
class LawnPicture;
class Model;

// What a lawn that grows looks like at one moment (heights above the
// cutting height, millimetres).
struct GrassReport {
    std::uint64_t lawnPixels = 0;
    long double kept = 0;       // share 0..1 of lawn pixels at or below the tolerance (0 without lawn)
    long double meanHeight = 0; // mm
    long double p99Height = 0;  // mm, the height 99 % of the lawn is at or below
};

// The grass of a lawn that grows: for each pixel the time of its last cut,
// from which its height is computed when asked (growth times the time since
// then), so that a step writes a time where it cuts and nothing grows per
// step.
//
// Times are calendar seconds (TSimulation::Clock) stored as floats
// relative to the clock at the start: four bytes a pixel. A float's 24 bits
// hold a time of 28 days (2.4 million seconds) to a quarter of a second and
// a year to two seconds, far below what a millimetre of grass takes to grow.
// The heights themselves are computed in long double.
//
// The cuts reach it from the places that paint them: the stamps through
// the run loops (which set the time of the cut first: beforeCut), the round
// cutter by the pixels that leave its disc (a pixel under the disc for
// several steps was last cut at the last of them), and settle() writes the
// pixels under the disc now before anything is read.
class GrassClock {
public:
    static constexpr long double SecondsADay = 86400;
    // The percentile a report gives, and the relative width of the bins it
    // is found in: the height is the middle of its bin, within 0.4 %.
    static constexpr long double Percentile = 0.99L;

    bool on() const { return !times_.empty(); }
    long double growth() const { return growth_; }       // mm a day
    long double tolerance() const { return tolerance_; } // mm

    // Every pixel of `lawn` at the tolerance at calendar time `clock`: last
    // cut tolerance / growth days before. `growth` above 0.
    void start(const LawnPicture& lawn, long double growth, long double tolerance,
               long double clock);
    // Off, its memory given back.
    void stop();
    // Does it hold a time for each pixel of `lawn`?
    bool fits(const LawnPicture& lawn) const;
    // New rates; the times of the cuts stay.
    void setRates(long double growth, long double tolerance);

    // Follows the pixels that leave a round cutter's disc; a cutter that is
    // not round, or none, is forgotten.
    void follow(Cutter* cutter);
    // The cuts from now on are at calendar time `clock` (until the next
    // call): the stamps write that time, and the pixels that leave the
    // disc that of the cut before on the lawn.
    void beforeCut(long double clock)
    {
        cutTime_ = stored(clock);
        leaveTime_ = discTime_;
        discTime_ = cutTime_;
        armed_ = true;
    }
    // The cut on the lawn is over: a round cutter's cuts on other pictures
    // (a planner's scratch copy) do not count.
    void afterCut() { armed_ = false; }
    // The pixel at `i` (row by row) was cut at the time beforeCut set.
    [[gnu::always_inline]] void cutAt(std::size_t i) { times_[i] = cutTime_; }
    // The times, for the stamps' loop.
    float* times() { return times_.data(); }
    float cutTime() const { return cutTime_; }

    // Writes the pixels under the model's round cutter now with the time
    // of its last cut on the lawn.
    void settle(const Model& model);
    // Height above the cutting height of the pixel (x, y) at calendar time
    // `clock`, in mm (0 for a cut after `clock`); settle first.
    long double height(long long x, long long y, long double clock) const;
    // Kept share, mean and 99th percentile over the lawn pixels of `lawn`
    // at calendar time `clock`, in one pass over the lawn; settle first.
    // With `only`, over the lawn pixels i where only[i] is not 0 (one byte
    // a pixel, row by row): the lawn a mower with a body can reach.
    GrassReport report(const LawnPicture& lawn, long double clock,
                       const std::uint8_t* only = nullptr) const;
    // The kept share of each of `count` parts of the lawn, where
    // labels[i] (row by row) is k + 1 for a pixel of part k and 0 for one
    // of none; 0 for a part without lawn. Settle first.
    // With `only`, over the pixels i where only[i] is not 0, as report().
    std::vector<long double> keptShares(const LawnPicture& lawn, const std::vector<std::uint8_t>& labels,
                                        std::size_t count, long double clock,
                                        const std::uint8_t* only = nullptr) const;
    // Is the pixel at `i` (row by row) above the tolerance at calendar time
    // `clock`: the pixels report() does not count as kept. Settle first.
    bool aboveTolerance(std::size_t i, long double clock) const;

private:
    float stored(long double clock) const { return static_cast<float>(clock - base_); }

    std::vector<float> times_; // seconds after base_, row by row
    int width_ = 0;
    int height_ = 0;
    long double base_ = 0; // calendar seconds of the start
    long double growth_ = 0;
    long double tolerance_ = 0;
    float cutTime_ = 0;
    float leaveTime_ = 0;
    float discTime_ = 0;
    bool armed_ = false;
    DiscCutter* followed_ = nullptr;
};

// The settled report of the model's grass at its calendar clock now.
GrassReport grassReport(Model& model);

// Does a run keep its lawn? The kept share at the end of each of the last
// seven days (of all, when fewer) reaches `keepShare` (0..1). No days: no.
bool keepsLawn(const std::vector<long double>& keptByDay, long double keepShare);
