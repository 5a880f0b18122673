/*
 * Spreads the runs of a batch over worker threads and hands the results back by index. A worker
 * draws the next index from a shared counter, makes the run without holding the lock and stores
 * the result in done_ under mutex_, where take waits for it and removes it. The destructor stops
 * the drawing of new runs and waits for those under way.
 */
#include "tools/batchrunner.h"

#include "tools/batchoptions.h"

#include <algorithm>
#include <chrono>
#include <exception>

BatchRunner::BatchRunner(const LawnPicture& lawn, const BatchOptions& options, RunKeep firstKeep,
                         RunKeep otherKeep, unsigned threads)
    : lawn_(lawn), options_(options), firstKeep_(firstKeep), otherKeep_(otherKeep)
{
    const std::uint64_t wanted =
        threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t count = std::min<std::uint64_t>(wanted, options.runs);
    for (std::uint64_t t = 0; t < count; ++t)
        threads_.emplace_back([this] { work(); });
}

BatchRunner::~BatchRunner()
{
    closing_ = true;
    for (std::thread& t : threads_)
        t.join();
}

RunResult BatchRunner::take(std::uint64_t index,
                            const std::function<void(std::uint64_t)>& waiting)
{
    std::unique_lock lock(mutex_);
    const auto finished = [&] { return done_.count(index) > 0; };
    while (!ready_.wait_for(lock, std::chrono::milliseconds(100), finished)) {
        if (waiting) {
            // Unlocked for the callback, or the workers could not store their results while it
            // runs.
            lock.unlock();
            waiting(progress_.load(std::memory_order_relaxed));
            lock.lock();
        }
    }
    RunResult result = std::move(done_.at(index));
    // A result can be taken once: a second call with the same index would wait for ever.
    done_.erase(index);
    return result;
}

void BatchRunner::work()
{
    while (!closing_) {
        const std::uint64_t index = next_.fetch_add(1);
        if (index >= options_.runs)
            return;
        // The cast wraps: after seed 4294967295 the next run has seed 0.
        const auto seed = static_cast<std::uint32_t>(options_.seed + index);
        RunResult result;
        try {
            result = runOnce(lawn_, options_, seed, index == 0 ? firstKeep_ : otherKeep_,
                             &progress_);
        } catch (const std::exception& e) {
            // Not the core's arithmetic (runOnce keeps that): out of memory
            // and the like, reported as this run's failure.
            result = RunResult{};
            result.seed = seed;
            result.error = e.what();
        }
        {
            std::lock_guard lock(mutex_);
            done_.emplace(index, std::move(result));
        }
        ready_.notify_all();
    }
}
