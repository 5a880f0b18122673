#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RunSample;

// A point of a coverage curve as the plot draws it.
struct PlotPoint {
    long double time = 0; // seconds
    double coverage = 0;  // fraction 0..1
};

// A run's coverage curve for the plot, in memory that does not grow with
// the run. Samples fall into at most Buckets time buckets of equal width;
// each keeps its first and last sample and those of least and most
// coverage. Whenever a sample falls beyond the last bucket the width
// doubles and neighbouring buckets merge, so a run of any length fits
// without knowing its end beforehand. Half the buckets or more span the
// run's time, which the plot draws at most about 850 pixels wide, so a line
// through the kept points is drawn as the line through all of them.
class CoverageTrace {
public:
    static constexpr std::size_t Buckets = 1024;

    void add(const RunSample& sample);
    // The kept samples, in the order they came.
    std::vector<PlotPoint> points() const;

private:
    struct Kept {
        long double time = 0; // seconds
        std::uint64_t steps = 0;
        double coverage = 0;
    };
    struct Bucket {
        bool used = false;
        Kept first, last, low, high;
        void take(const Kept& k);
        void merge(const Bucket& other);
    };
    void halve();

    std::vector<Bucket> buckets_; // Buckets of them once a sample came
    long double origin_ = 0;      // seconds: the first sample's time
    long double width_ = 0;       // seconds a bucket spans; 0 until a second time came
};
