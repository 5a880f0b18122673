#include "runs/batchrunner.h"

#include "runs/batchoptions.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

BatchRunner::BatchRunner(LawnPicture lawn, const BatchOptions& options, RunKeep firstKeep,
                         RunKeep otherKeep, unsigned threads)
    : lawn_(std::move(lawn)), options_(options), firstKeep_(firstKeep), otherKeep_(otherKeep)
{
    const std::uint64_t wanted =
        threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t count = std::min<std::uint64_t>(wanted, options.totalRuns());
    bound_ = 4 * count;
    for (std::uint64_t t = 0; t < count; ++t) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No room for another thread's stack: the ones there do the work.
            if (threads_.empty())
                throw;
            break;
        }
    }
}

BatchRunner::~BatchRunner()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    room_.notify_all();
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
            lock.unlock();
            waiting(progress_.load(std::memory_order_relaxed));
            lock.lock();
        }
    }
    RunResult result = std::move(done_.at(index));
    done_.erase(index);
    taken_ = std::max(taken_, index + 1);
    lock.unlock();
    room_.notify_all();
    return result;
}

std::size_t BatchRunner::mostWaiting()
{
    std::lock_guard lock(mutex_);
    return mostWaiting_;
}

LawnPicture BatchRunner::ownLawn(std::uint64_t index)
{
    if (index + 1 == options_.totalRuns()) {
        // Every earlier run has started; once they all have their copy the
        // lawn is no longer needed here.
        std::unique_lock lock(mutex_);
        copied_.wait(lock, [&] { return copies_ == index; });
        return std::move(lawn_);
    }
    struct Counted {
        BatchRunner& runner;
        ~Counted()
        {
            {
                std::lock_guard lock(runner.mutex_);
                ++runner.copies_;
            }
            runner.copied_.notify_all();
        }
    } counted{*this};
    return lawn_;
}

void BatchRunner::work()
{
    while (!closing_) {
        const std::uint64_t index = next_.fetch_add(1);
        if (index >= options_.totalRuns())
            return;
        {
            // The run being taken is never held here: it is below the bound.
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return closing_ || index < taken_ + bound_; });
            if (closing_) {
                // Counted as a copy made, for the last run that waits for them.
                ++copies_;
                copied_.notify_all();
                return;
            }
        }
        const Strategy strategy = options_.strategies[index / options_.runs];
        const auto seed = static_cast<std::uint32_t>(options_.seed + index % options_.runs);
        RunResult result;
        try {
            result = runOnce(ownLawn(index), options_, strategy, seed,
                             index == 0 ? firstKeep_ : otherKeep_, &progress_, lanesPlans_);
        } catch (const std::exception& e) {
            // Not the core's arithmetic (runOnce keeps that): memory that
            // runs out, CSV rows that cannot be spooled and the like,
            // reported as this run's failure.
            result = RunResult{};
            result.strategy = strategy;
            result.seed = seed;
            result.error = dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
        }
        {
            std::lock_guard lock(mutex_);
            done_.emplace(index, std::move(result));
            mostWaiting_ = std::max(mostWaiting_, done_.size());
        }
        ready_.notify_all();
    }
}
