// Memory the batch cannot have, and memory it must not take: running out
// ends with a message and exit status 1, never a signal; the coverage curve
// kept for the plot stays small however many samples a run takes.

#include "tests/runs/batch_fixture.h"
#include "tests/lawnio/picturefiles.h"
#include "tools/batchmain.h"
#include "runs/batchrun.h"
#include "runs/coveragetrace.h"
#include "lawnio/lawnfile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ChildRun {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string err;
};

// Runs verdano-batch's main in a child process whose address space may grow
// by only `headroom` bytes beyond what it holds at the start.
ChildRun runWithHeadroom(std::vector<std::string> args, std::size_t headroom, const TempDir& dir)
{
    const std::string err = dir.file("child.err");
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen(dir.file("child.out").c_str(), "w", stdout) ||
            !std::freopen(err.c_str(), "w", stderr))
            ::_exit(99);
        // One malloc arena: a thread's own arena reserves 64 MB of address
        // space, which would make the limit depend on when threads first ask.
        ::mallopt(M_ARENA_MAX, 1);
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{size + headroom, size + headroom};
        ::setrlimit(RLIMIT_AS, &limit);
        args.insert(args.begin(), "verdano-batch");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int code = batchMain(static_cast<int>(args.size()), argv.data());
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(code);
    }
    int status = 0;
    ChildRun run;
    if (::waitpid(child, &status, 0) != child)
        return run;
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.err = readText(err);
    return run;
}

} // namespace

// A 4096 x 4096 lawn (64 MB of pixels) with 40 MB to spare after loading:
// a second run's copy of the lawn and the picture of the mowed lawn do not
// fit. The loader's own case is in the loader's tests.
TEST(BatchMemory, OutOfMemoryEndsWithAMessage)
{
    using namespace picturefiles;
    TempDir dir;
    const int side = 4096;
    const QByteArray row = plainPixels(IndexRows(1, std::vector<int>(side, 1)), 1);
    const QByteArray lawnFile = bmpFile(side, side, 1, Uncompressed, {0, qRgb(0, 200, 0)},
                                        row.repeated(side));
    const std::string lawn = dir.file("big.bmp");
    {
        QFile file(QString::fromStdString(lawn));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(lawnFile), lawnFile.size());
    }
    ASSERT_EQ(loadLawnPicture(QString::fromStdString(lawn)).width(), side); // decoders loaded

    const std::size_t lawnBytes = std::size_t{side} * side * 4;
    const struct {
        const char* layer;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"runs", {lawn, "--steps", "100", "--runs", "2"}, "the run with seed 5489 ended: out of memory"},
        {"outputs", {lawn, "--steps", "100", "--image", dir.file("out.png")},
         "cannot write \"" + dir.file("out.png") + "\": out of memory for the picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        const ChildRun run = runWithHeadroom(c.args, lawnBytes + (40u << 20), dir);
        ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
}

// Three million samples leave at most four points a bucket, among them the
// first, the last and the extremes of a curve that goes down as well as up.
TEST(BatchMemory, CoverageTraceStaysBounded)
{
    CoverageTrace trace;
    const std::uint64_t samples = 3000000;
    for (std::uint64_t i = 0; i < samples; ++i) {
        RunSample s;
        s.steps = i;
        s.time = 0.5L * static_cast<long double>(i);
        s.coverage = i == 1234567 ? 0.9L : i == 2345678 ? 0.01L : 0.5L + 0.1L * std::sin(i * 1e-4);
        trace.add(s);
    }
    const std::vector<PlotPoint> points = trace.points();
    EXPECT_LE(points.size(), 4 * CoverageTrace::Buckets);
    EXPECT_GE(points.size(), CoverageTrace::Buckets / 2);
    EXPECT_EQ(points.front().time, 0);
    EXPECT_EQ(points.back().time, 0.5L * (samples - 1));
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const PlotPoint& a, const PlotPoint& b) { return a.time < b.time; }));
    const auto [low, high] = std::minmax_element(
        points.begin(), points.end(),
        [](const PlotPoint& a, const PlotPoint& b) { return a.coverage < b.coverage; });
    EXPECT_EQ(high->coverage, 0.9);
    EXPECT_EQ(high->time, 0.5L * 1234567);
    EXPECT_EQ(low->coverage, 0.01);
    EXPECT_EQ(low->time, 0.5L * 2345678);
}
