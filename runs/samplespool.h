#pragma once

#include "runs/runrecord.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// One run's samples for a results database, written while the run goes
// into an unnamed file beside the database (on its disk, not in memory),
// and read back into the database when the run is written: a run of 3 * 10^7
// samples takes no more memory than one of ten. Floats are kept in 64 bits,
// as the database keeps them. The file vanishes with the object.
class SampleSpool {
public:
    // Raises Exception when no such file can be made in `folder`.
    explicit SampleSpool(const std::string& folder);
    ~SampleSpool();
    SampleSpool(const SampleSpool&) = delete;
    SampleSpool& operator=(const SampleSpool&) = delete;

    // A sample that cannot be written is remembered, not raised: the run
    // goes on, and each() fails.
    void add(const RunSample& sample);
    std::uint64_t size() const { return count_; }
    // Hands every sample to `take` in order; false when one could not be
    // kept or read back (error() tells why).
    bool each(const std::function<void(const RunSample&)>& take);
    const std::string& error() const { return error_; }

private:
    void fail(const char* what);

    std::FILE* file_ = nullptr;
    std::uint64_t count_ = 0;
    std::string error_;
};
