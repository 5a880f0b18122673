#include "runs/studyrunner.h"

#include "core/errors.h"
#include "core/lanes/lanesplancache.h"
#include "lawnio/lawnfile.h"
#include "runs/planlawn.h"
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

// A lawn read once for all its runs, with the lanes plans they share.
struct LawnRuns {
    LawnPicture lawn;
    std::string hash; // lawnContentHash
    std::shared_ptr<LanesPlanCache> plans = std::make_shared<LanesPlanCache>();
};

// A run to do: its settings and its lawn.
struct Job {
    RunSpec run;
    std::shared_ptr<const LawnRuns> lawn;
};

// Worker threads that take runs from a short queue and hand their results
// to the caller's thread in the order they end. The caller keeps the queue
// short, so that memory does not grow with the number of runs.
class Workers {
public:
    // Samples are kept in `sampleFolder`, the database's.
    Workers(std::size_t threads, std::string sampleFolder) : sampleFolder_(std::move(sampleFolder))
    {
        for (std::size_t t = 0; t < threads; ++t) {
            // Counted before it starts: a worker may be done before the
            // next one is.
            {
                std::lock_guard lock(mutex_);
                ++active_;
            }
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                {
                    std::lock_guard lock(mutex_);
                    --active_;
                }
                if (threads_.empty())
                    throw;
                break;
            }
        }
    }
    ~Workers()
    {
        stop();
        close();
        for (std::thread& t : threads_)
            t.join();
    }
    std::size_t count() const { return threads_.size(); }

    void push(Job job)
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }
    // Runs queued or in progress, not yet handed over.
    std::size_t pending()
    {
        std::lock_guard lock(mutex_);
        return jobs_.size() + running_;
    }
    // No more runs will come: the workers end once the queue is empty.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        wake_.notify_all();
    }
    // Starts no more runs; those in progress still end and are handed over.
    void stop()
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
    }

    // Every run that has ended, waiting up to `wait` for one; empty when
    // none ended in that time.
    std::vector<std::pair<Job, RunResult>> ended(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        ended_.wait_for(lock, wait, [this] { return !done_.empty() || active_ == 0; });
        std::vector<std::pair<Job, RunResult>> out;
        while (!done_.empty()) {
            out.push_back(std::move(done_.front()));
            done_.pop_front();
        }
        return out;
    }
    // Nothing queued, in progress or ended but not handed over.
    bool idle()
    {
        std::lock_guard lock(mutex_);
        return jobs_.empty() && running_ == 0 && done_.empty();
    }

private:
    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty() || closed_; });
                if (jobs_.empty())
                    break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                ++running_;
            }
            RunResult result;
            try {
                RunKeep keep;
                if (job.run.every)
                    keep.sampleFolder = sampleFolder_;
                result = runOnce(job.lawn->lawn, job.run, keep, nullptr, job.lawn->plans);
            } catch (const std::exception& e) {
                // Not the core's arithmetic (runOnce keeps that): memory
                // that ran out and the like.
                result = RunResult{};
                result.error = dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
            }
            std::lock_guard lock(mutex_);
            --running_;
            done_.emplace_back(std::move(job), std::move(result));
            ended_.notify_all();
        }
        std::lock_guard lock(mutex_);
        --active_;
        ended_.notify_all();
    }

    const std::string sampleFolder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<Job> jobs_;
    std::deque<std::pair<Job, RunResult>> done_;
    std::size_t running_ = 0;
    std::size_t active_ = 0;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

std::string describe(const RunSpec& run)
{
    return "the run " + runKey(run);
}

// Runs looked up in the database together, in one transaction.
constexpr std::size_t LookupBatch = 512;

} // namespace

StudyOutcome runStudy(const StudyRuns& runs, ResultsDb& db, const StudyRunning& how)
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
    progress();

    const unsigned threads = how.threads != 0 ? how.threads : usableProcessors();
    Workers workers(static_cast<std::size_t>(std::min<std::uint64_t>(threads, runs.size())),
                    databaseFolder(db.path()));
    // Enough runs queued that no worker waits for the next one, no more.
    const std::size_t queueLength = 2 * std::max<std::size_t>(workers.count(), 1);

    // The runs are taken in order, a batch at a time, the lawn of each read
    // when its first run comes (the runs of a lawn come together).
    std::uint64_t next = 0;
    std::deque<RunSpec> batch; // looked up, not in the database
    std::shared_ptr<const LawnRuns> lawn;
    std::string lawnPath;
    long double resolution = 0; // of a plan: the lawn drawn at it
    bool lawnFailed = false;
    const auto cancelled = [&] { return how.cancel && how.cancel->load(); };
    const auto feed = [&] {
        if (!outcome.cancelled && cancelled()) {
            // The runs in progress end and are written; no more start.
            outcome.cancelled = true;
            workers.stop();
        }
        while (!outcome.writeFailed && !outcome.cancelled && workers.pending() < queueLength) {
            if (batch.empty()) {
                if (next >= runs.size())
                    return;
                std::vector<RunSpec> looked;
                std::vector<std::string> keys;
                for (; next < runs.size() && looked.size() < LookupBatch; ++next) {
                    looked.push_back(runs[next]);
                    keys.push_back(runKey(looked.back()));
                }
                std::vector<bool> held;
                try {
                    held = db.heldRuns(keys);
                } catch (const ResultsDbError& e) {
                    // The database cannot be read: nothing more is started.
                    error(e.what());
                    outcome.writeFailed = true;
                    workers.stop();
                    return;
                }
                for (std::size_t i = 0; i < looked.size(); ++i)
                    if (held[i])
                        ++outcome.skipped;
                    else
                        batch.push_back(std::move(looked[i]));
                progress();
                continue;
            }
            RunSpec run = std::move(batch.front());
            batch.pop_front();
            const long double drawnAt = runLawnIsPlan(run) ? run.resolution : 0;
            if (run.lawnPath != lawnPath || drawnAt != resolution || (!lawn && !lawnFailed)) {
                lawnPath = run.lawnPath;
                resolution = drawnAt;
                lawn.reset();
                lawnFailed = false;
                try {
                    auto read = std::make_shared<LawnRuns>();
                    read->lawn = loadRunLawn(run, how.maxPixels);
                    read->hash = lawnContentHash(read->lawn);
                    lawn = std::move(read);
                } catch (const Exception& e) {
                    error(e.what());
                    lawnFailed = true;
                }
            }
            if (lawnFailed) {
                ++outcome.failed;
                progress();
                continue;
            }
            run.lawnHash = lawn->hash;
            workers.push({std::move(run), lawn});
        }
    };

    std::vector<RunRecord> records;
    const auto write = [&] {
        if (records.empty())
            return;
        // Another process writing the same study may have written a run
        // first: that one is not counted as written here.
        const auto count = [&](std::uint64_t added, std::uint64_t of) {
            outcome.written += added;
            outcome.skipped += of - added;
        };
        try {
            count(db.addRuns(records), records.size());
        } catch (const ResultsDbError& e) {
            // A full disk, a file taken away: what was written before
            // stays, and of these as many as still fit one by one; nothing
            // more is started.
            try {
                if (records.size() == 1)
                    throw;
                for (const RunRecord& record : records)
                    count(db.addRun(record), 1);
            } catch (const ResultsDbError& again) {
                error(again.what());
                outcome.writeFailed = true;
                workers.stop();
            }
        }
        records.clear();
        progress();
    };
    for (;;) {
        feed();
        if (workers.idle() &&
            (outcome.writeFailed || outcome.cancelled || (batch.empty() && next >= runs.size())))
            break;
        auto ended = workers.ended(std::chrono::milliseconds(100));
        if (ended.empty()) {
            write();
            progress();
            continue;
        }
        for (auto& [job, result] : ended) {
            if (!result.error.empty()) {
                error(describe(job.run) + " ended: " + result.error);
                ++outcome.failed;
            } else if (!outcome.writeFailed) {
                records.push_back(runRecord(job.run, result));
                result = RunResult{};
            }
        }
        // The runs that end while one transaction is written go together in
        // the next: short runs are gathered, long ones written as they end.
        write();
    }
    write();
    return outcome;
}
