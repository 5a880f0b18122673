#include "runs/studyrunner.h"

#include "core/errors.h"
#include "core/lanes/lanesplancache.h"
#include "lawnio/lawnfile.h"
#include "runs/resultsdb.h"
#include "runs/studyrun.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The runs of one lawn on worker threads, their results handed to the
// caller's thread in the order they end.
class LawnRuns {
public:
    LawnRuns(LawnPicture lawn, std::vector<const RunSpec*> runs, unsigned threads)
        : lawn_(std::move(lawn)), runs_(std::move(runs))
    {
        const std::size_t count = std::min<std::size_t>(threads, runs_.size());
        for (std::size_t t = 0; t < count; ++t) {
            // Counted before it starts: a worker may be done before the
            // next one is.
            {
                std::lock_guard lock(mutex_);
                ++active_;
            }
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                {
                    std::lock_guard lock(mutex_);
                    --active_;
                }
                if (workers_.empty())
                    throw;
                break;
            }
        }
    }
    ~LawnRuns()
    {
        stop();
        for (std::thread& t : workers_)
            t.join();
    }

    // Starts no more runs; those in progress still end and are handed over.
    void stop() { stopping_ = true; }

    // The next run to end and its result, waiting up to `wait`; false
    // with nothing when none ended in that time, or none is left.
    bool next(const RunSpec*& run, RunResult& result, std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        ended_.wait_for(lock, wait, [this] { return !done_.empty() || active_ == 0; });
        if (done_.empty())
            return false;
        run = done_.front().first;
        result = std::move(done_.front().second);
        done_.pop_front();
        return true;
    }
    bool finished()
    {
        std::lock_guard lock(mutex_);
        return done_.empty() && active_ == 0;
    }

private:
    void work()
    {
        for (;;) {
            const std::size_t i = next_.fetch_add(1);
            if (stopping_ || i >= runs_.size())
                break;
            const RunSpec& run = *runs_[i];
            RunResult result;
            try {
                RunKeep keep;
                keep.samples = run.every.has_value();
                result = runOnce(lawn_, run, keep, nullptr, plans_);
            } catch (const std::exception& e) {
                // Not the core's arithmetic (runOnce keeps that): memory
                // that ran out and the like.
                result = RunResult{};
                result.error = dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
            }
            std::lock_guard lock(mutex_);
            done_.emplace_back(&run, std::move(result));
            ended_.notify_all();
        }
        std::lock_guard lock(mutex_);
        --active_;
        ended_.notify_all();
    }

    const LawnPicture lawn_;
    const std::vector<const RunSpec*> runs_;
    const std::shared_ptr<LanesPlanCache> plans_ = std::make_shared<LanesPlanCache>();
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    std::deque<std::pair<const RunSpec*, RunResult>> done_;
    std::size_t active_ = 0;
    std::vector<std::thread> workers_;
};

std::string describe(const RunSpec& run)
{
    return "the run " + runKey(run);
}

} // namespace

StudyOutcome runStudy(const std::vector<RunSpec>& runs, ResultsDb& db, const StudyRunning& how)
{
    const auto error = [&](const std::string& message) {
        if (how.error)
            how.error(message);
    };
    StudyOutcome outcome;
    outcome.runs = runs.size();
    const auto progress = [&] {
        if (how.progress)
            how.progress(outcome.skipped + outcome.written + outcome.failed, outcome.runs);
    };

    // The runs still to do, by lawn in the order the lawns first come.
    std::vector<std::string> lawns;
    std::map<std::string, std::vector<const RunSpec*>> pending;
    for (const RunSpec& run : runs) {
        if (db.hasRun(runKey(run))) {
            ++outcome.skipped;
            continue;
        }
        auto& list = pending[run.lawnPath];
        if (list.empty())
            lawns.push_back(run.lawnPath);
        list.push_back(&run);
    }
    progress();

    const unsigned threads = how.threads != 0 ? how.threads : usableProcessors();
    const auto cancelled = [&] { return how.cancel && how.cancel->load(); };
    for (const std::string& path : lawns) {
        const std::vector<const RunSpec*>& group = pending[path];
        if (outcome.writeFailed || (outcome.cancelled = cancelled()))
            break;
        std::optional<LawnPicture> lawn;
        try {
            lawn = loadLawnPicture(QFile::decodeName(path.c_str()), how.maxPixels);
        } catch (const Exception& e) {
            error(e.what());
            outcome.failed += group.size();
            progress();
            continue;
        }
        LawnRuns lawnRuns(std::move(*lawn), group, threads);
        while (!lawnRuns.finished()) {
            const RunSpec* run = nullptr;
            RunResult result;
            if (cancelled() && !outcome.cancelled) {
                outcome.cancelled = true;
                lawnRuns.stop();
            }
            if (!lawnRuns.next(run, result, std::chrono::milliseconds(100))) {
                progress();
                continue;
            }
            if (!result.error.empty()) {
                error(describe(*run) + " ended: " + result.error);
                ++outcome.failed;
            } else if (!outcome.writeFailed) {
                try {
                    db.addRun(runRecord(*run, result));
                    ++outcome.written;
                } catch (const ResultsDbError& e) {
                    // A full disk, a file taken away: what ended before
                    // stays; nothing more is started.
                    error(e.what());
                    outcome.writeFailed = true;
                    lawnRuns.stop();
                }
            }
            progress();
        }
    }
    return outcome;
}
