#include "tests/runs/batch_fixture.h"
#include "runs/batchoptions.h"
#include "runs/batchpictures.h"
#include "runs/batchreport.h"
#include "runs/batchrun.h"
#include "lawnio/lawnpictures.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Runs on several threads print what the same seeds print one by one, in
// seed order, then the summary; their CSV rows come in run order too, each
// run's rows those of the seed on its own.
TEST(BatchOutputs, RunsGiveTheLinesOfSingleRuns)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.png", PostLawn);
    const std::vector<std::string> common = {lawn, "--steps", "2000", "--at", "3,1",
                                             "--every", "7"};
    auto args = common;
    args.insert(args.end(), {"--runs", "3", "--seed", "7", "--csv", dir.file("all.csv")});
    const ProgramRun batch = runProgram(args, dir);
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<std::string> lines = batch.lines();
    ASSERT_EQ(lines.size(), 4u) << batch.out;
    std::string rows = csvHeader();
    for (int i = 0; i < 3; ++i) {
        auto single = common;
        const std::string csv = dir.file("one.csv");
        single.insert(single.end(), {"--seed", std::to_string(7 + i), "--csv", csv});
        const ProgramRun one = runProgram(single, dir);
        ASSERT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(lines[i] + "\n", one.out);
        std::istringstream in(readText(csv));
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line)) // run 1 alone, run i + 1 in the batch
            rows += std::to_string(i + 1) + line.substr(1) + "\n";
    }
    EXPECT_EQ(lines[3].rfind("{\"runs\":3,", 0), 0u) << lines[3];
    EXPECT_EQ(readText(dir.file("all.csv")), rows);
}

// The corridor's coverage over time, computed by hand: 2 s and 1 m per
// step; 3 of 7 pixels after the placement, one more per step.
TEST(BatchOutputs, CsvSamples)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "corridor.bmp", Corridor);
    const std::string csv = dir.file("c.csv");
    const ProgramRun run = runProgram(
        {lawn, "--width", "7", "--no-slope", "--steps", "5", "--every", "2", "--csv", csv}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::istringstream in(readText(csv));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "run,strategy,seed,steps,time,path,coverage");
    const struct {
        int steps, mowed;
    } expected[] = {{0, 3}, {2, 5}, {4, 7}, {5, 7}};
    for (const auto& e : expected) {
        SCOPED_TRACE("steps " + std::to_string(e.steps));
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream fields(line);
        std::string runNumber, strategy, seed, steps, time, path, coverage;
        std::getline(fields, runNumber, ',');
        std::getline(fields, strategy, ',');
        std::getline(fields, seed, ',');
        std::getline(fields, steps, ',');
        std::getline(fields, time, ',');
        std::getline(fields, path, ',');
        std::getline(fields, coverage, ',');
        EXPECT_EQ(runNumber, "1");
        EXPECT_EQ(strategy, "random");
        EXPECT_EQ(seed, "5489");
        EXPECT_EQ(steps, std::to_string(e.steps));
        EXPECT_EQ(std::strtold(time.c_str(), nullptr), 2.0L * e.steps);
        EXPECT_EQ(std::strtold(path.c_str(), nullptr), 1.0L * e.steps);
        EXPECT_EQ(std::strtold(coverage.c_str(), nullptr), e.mowed / 7.0L);
    }
    EXPECT_FALSE(std::getline(in, line)) << line;
}

// The written picture holds exactly the first run's pixels, in both formats.
TEST(BatchOutputs, ImageReadsBackWithThePaintedPixels)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    BatchOptions o;
    o.steps = 40;
    o.seed = 3;
    o.atX = 6;
    o.atY = 4;
    const RunResult expected =
        runOnce(lawnFromRows(PostLawn), o, Strategy::Random, 3, RunKeep{false, true});
    ASSERT_TRUE(expected.picture);
    for (const char* name : {"out.bmp", "out.PNG"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.file(name);
        const ProgramRun run = runProgram(
            {lawn, "--steps", "40", "--seed", "3", "--at", "6,4", "--image", file}, dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const QImage image(QString::fromStdString(file));
        ASSERT_EQ(image.size(), QSize(7, 5));
        std::uint64_t mowed = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const QRgb c = image.pixel(x, y);
                const TGraphicsColor colour = static_cast<TGraphicsColor>(qRed(c)) |
                                              static_cast<TGraphicsColor>(qGreen(c)) << 8 |
                                              static_cast<TGraphicsColor>(qBlue(c)) << 16;
                EXPECT_EQ(colour, expected.picture->pixel(x, y)) << x << "," << y;
                mowed += colour == MowedColor || colour == MowedLightColor;
            }
        EXPECT_GT(mowed, 0u);
        EXPECT_EQ(std::to_string(mowed), jsonField(run.out, "mowed_pixels"));
    }
}

// The plot and the heatmap are PNG files a viewer can open: the plot at its
// fixed size with coloured lines, the heatmap with black obstacles and white
// for lawn the mower never reached.
TEST(BatchOutputs, PlotAndHeatmapAreReadablePngs)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    const std::string plot = dir.file("plot.png");
    const std::string heatmap = dir.file("heat.png");
    const ProgramRun run = runProgram({lawn, "--runs", "2", "--steps", "3", "--every", "1",
                                       "--plot", plot, "--heatmap", heatmap},
                                      dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto colours = [](const QImage& image) {
        struct {
            bool black = false, white = false, blue = false, orange = false;
        } seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                seen.black |= c == Qt::black;
                seen.white |= c == Qt::white;
                seen.blue |= c.blue() > c.red() + 80;
                seen.orange |= c.red() > c.blue() + 80;
            }
        return seen;
    };

    QImageReader plotReader(QString::fromStdString(plot));
    EXPECT_EQ(plotReader.format(), "png");
    const QImage plotImage = plotReader.read();
    ASSERT_FALSE(plotImage.isNull()) << plotReader.errorString().toStdString();
    EXPECT_EQ(plotImage.size(), QSize(PlotWidth, PlotHeight));
    const auto plotColours = colours(plotImage);
    EXPECT_TRUE(plotColours.blue && plotColours.orange) << "the two runs' lines";

    QImageReader heatReader(QString::fromStdString(heatmap));
    EXPECT_EQ(heatReader.format(), "png");
    const QImage heatImage = heatReader.read();
    ASSERT_FALSE(heatImage.isNull()) << heatReader.errorString().toStdString();
    const auto heatColours = colours(heatImage);
    EXPECT_TRUE(heatColours.black) << "the post";
    EXPECT_TRUE(heatColours.white) << "lawn never mowed in 3 steps";
}

// A clock past the range of a double (a lawn 1e400 m wide) still gives a
// curve on the plot.
TEST(BatchOutputs, PlotOfTimesPastTheDoubleRange)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    const std::string plot = dir.file("plot.png");
    const ProgramRun run =
        runProgram({lawn, "--width", "1e400", "--steps", "20", "--every", "1", "--plot", plot}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(jsonNumber(run.out, "time"), 1e390L) << run.out;
    const QImage image(QString::fromStdString(plot));
    ASSERT_FALSE(image.isNull());
    int curve = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            curve += c.blue() > c.red() + 80;
        }
    EXPECT_GT(curve, 100) << "no curve drawn";
}

// Outputs that would overwrite each other or the lawn stop the batch before
// anything is read or written, however the names are written.
TEST(BatchOutputs, OutputsThatCollideTouchNothing)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    const std::string lawnBytes = readText(lawn);
    std::filesystem::create_symlink(lawn, dir.file("link.csv"));
    std::filesystem::create_hard_link(lawn, dir.file("hard.png"));
    std::filesystem::create_directory(dir.file("sub"));
    {
        std::ofstream(dir.file("old.csv")) << "kept\n";
        std::ofstream(dir.file("old.png")) << "kept\n";
    }
    const struct {
        std::vector<std::string> outputs;
        std::string err;
    } cases[] = {
        {{"--csv", dir.file("link.csv")}, "is the lawn picture"},
        {{"--plot", dir.file("hard.png")}, "is the lawn picture"},
        {{"--plot", dir.file("old.png"), "--csv", dir.file("sub/../old.png")}, "are the same file"},
        {{"--image", dir.file("new.png"), "--heatmap", dir.file("sub/../new.png")},
         "are the same file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputs[1] + " " + c.outputs.back());
        std::vector<std::string> args = {lawn, "--steps", "10"};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        const ProgramRun run = runProgram(args, dir);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readText(lawn), lawnBytes);
        EXPECT_EQ(readText(dir.file("old.csv")), "kept\n");
        EXPECT_EQ(readText(dir.file("old.png")), "kept\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("new.png")));
    }
}

// When no run ends normally there is nothing to show: no output is written
// and what was there stays.
TEST(BatchOutputs, NoRunEndedNormallyWritesNothing)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    {
        std::ofstream(dir.file("c.csv")) << "kept\n";
    }
    const ProgramRun run =
        runProgram({lawn, "--speed", "1e-4931", "--runs", "2", "--csv", dir.file("c.csv"), "--plot",
                    dir.file("p.png"), "--image", dir.file("i.png")},
                   dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no output file written: no run ended normally"), std::string::npos)
        << run.err;
    EXPECT_EQ(readText(dir.file("c.csv")), "kept\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("i.png")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4)
        << "lawn, c.csv and the captured streams, no leftovers";
}

// Each strategy runs over the same seeds and placement, in the order named:
// its run lines, each what that strategy and seed print alone, then its
// summary. The CSV numbers the runs in that order and names their
// strategy; the picture is the first strategy's first run.
TEST(BatchOutputs, StrategiesShareSeedsAndPlacement)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.png", PostLawn);
    const std::vector<std::string> common = {lawn, "--steps", "300", "--at", "3,1", "--every",
                                             "50", "--cut-width", "6"};
    auto args = common;
    args.insert(args.end(), {"--strategy", "lanes,random", "--runs", "2", "--seed", "7", "--csv",
                             dir.file("all.csv"), "--image", dir.file("all.png")});
    const ProgramRun batch = runProgram(args, dir);
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<std::string> lines = batch.lines();
    ASSERT_EQ(lines.size(), 6u) << batch.out;

    std::string rows = csvHeader();
    int runNumber = 0;
    for (const std::string strategy : {"lanes", "random"}) {
        for (int seed = 7; seed <= 8; ++seed) {
            SCOPED_TRACE(strategy + std::string(" seed ") + std::to_string(seed));
            auto single = common;
            single.insert(single.end(), {"--strategy", strategy, "--seed", std::to_string(seed),
                                         "--csv", dir.file("one.csv"), "--image",
                                         dir.file("one.png")});
            const ProgramRun one = runProgram(single, dir);
            ASSERT_EQ(one.exitCode, 0) << one.err;
            const std::size_t line = static_cast<std::size_t>(runNumber + runNumber / 2);
            EXPECT_EQ(lines[line] + "\n", one.out);
            std::istringstream in(readText(dir.file("one.csv")));
            std::string row;
            std::getline(in, row); // the header
            ++runNumber;
            while (std::getline(in, row)) {
                EXPECT_EQ(row.rfind("1," + strategy + "," + std::to_string(seed) + ",", 0), 0u)
                    << row;
                rows += std::to_string(runNumber) + row.substr(1) + "\n";
            }
            if (runNumber == 1) {
                EXPECT_EQ(QImage(QString::fromStdString(dir.file("all.png"))),
                          QImage(QString::fromStdString(dir.file("one.png"))));
            }
        }
    }
    EXPECT_EQ(lines[2].rfind("{\"runs\":2,\"strategy\":\"lanes\",", 0), 0u) << lines[2];
    EXPECT_EQ(lines[5].rfind("{\"runs\":2,\"strategy\":\"random\",", 0), 0u) << lines[5];
    EXPECT_EQ(readText(dir.file("all.csv")), rows);
}

// With several strategies the plot draws each in a colour of its own,
// random blue and lanes orange in whatever order they are named, and the
// legend names the strategies in that order. Fourteen lines are drawn
// translucent, so the only pixels of a pure palette colour are the
// legend's samples.
TEST(BatchOutputs, PlotColoursPerStrategy)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    const QColor blue(0x1f, 0x77, 0xb4), orange(0xff, 0x7f, 0x0e), green(0x2c, 0xa0, 0x2c);
    struct Case {
        const char* strategies;
        std::vector<QColor> legend; // top to bottom
    };
    const Case cases[] = {
        {"random,lanes", {blue, orange}},
        {"lanes,random", {orange, blue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strategies);
        const std::string plot = dir.file("plot.png");
        const ProgramRun run = runProgram({lawn, "--strategy", c.strategies, "--runs", "7",
                                           "--steps", "40", "--every", "1", "--plot", plot},
                                          dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const QImage image(QString::fromStdString(plot));
        ASSERT_FALSE(image.isNull());
        // Rows holding a stretch of 15 pixels or more of one palette colour:
        // the legend's samples, in the order drawn.
        std::vector<QColor> samples;
        int lines[3] = {0, 0, 0}; // pixels near blue, orange, green
        for (int y = 0; y < image.height(); ++y) {
            for (const QColor& colour : {blue, orange, green}) {
                int run = 0, longest = 0;
                for (int x = 0; x < image.width(); ++x) {
                    run = image.pixelColor(x, y) == colour ? run + 1 : 0;
                    longest = std::max(longest, run);
                }
                if (longest >= 15 && (samples.empty() || samples.back() != colour))
                    samples.push_back(colour);
            }
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                lines[0] += p.blue() > p.red() + 60 && p != blue;
                lines[1] += p.red() > p.blue() + 60 && p.green() > p.blue() + 20 && p != orange;
                lines[2] += p.green() > p.red() + 40 && p.green() > p.blue() + 40;
            }
        }
        EXPECT_EQ(samples, c.legend);
        EXPECT_GT(lines[0], 100) << "random's lines";
        EXPECT_GT(lines[1], 100) << "lanes' lines";
        EXPECT_EQ(lines[2], 0) << "a third colour";
    }
}

namespace {

// Reads a FIFO on a thread of its own until its writer closes it. A writer
// that never came is stood in for at the end, so that the test goes on.
class FifoReader {
public:
    explicit FifoReader(std::string fifo) : fifo_(std::move(fifo))
    {
        if (::mkfifo(fifo_.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
        thread_ = std::thread([this] { text_ = readText(fifo_); });
    }
    ~FifoReader() { finish(); }
    const std::string& finish()
    {
        if (thread_.joinable()) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            thread_.join();
        }
        return text_;
    }

private:
    std::string fifo_;
    std::string text_;
    std::thread thread_;
};

bool isFifo(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool isCharacterDevice(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

// Outputs that are no plain file are written as what they are, and the
// report on standard output is never lost: a FIFO or a pipe gets the CSV
// and stays a FIFO; an output that is standard output's file (by any name)
// follows the report there; /dev/null stays a device. With standard output
// closed there is nowhere for the report to go, and nothing is written. A
// read-only file, or a file size limit reached, keeps the old file.
TEST(BatchOutputs, OutputTargets)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.bmp", PostLawn);
    const std::vector<std::string> common = {lawn, "--steps", "200", "--every", "50"};
    // What a run writes to plain files.
    auto plain = common;
    plain.insert(plain.end(), {"--csv", dir.file("plain.csv")});
    const ProgramRun reference = runProgram(plain, dir);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string json = reference.out;
    const std::string csv = readText(dir.file("plain.csv"));
    ASSERT_NE(csv.find("\n1,random,5489,200,"), std::string::npos) << csv;

    enum class Old { None, Kept, ReadOnly };
    const struct Case {
        const char* name;
        std::vector<std::string> outputs; // DIR/ is the test's folder
        std::string shell;                // as runProgram takes it
        const char* fifo;                 // a FIFO read while the batch runs, or null
        Old old;                          // the file that was there before
        int exitCode;
        std::string out;                  // all of standard output ("JSON" and "CSV")
        std::string err;                  // a part of standard error
        std::string fifoText;             // what the FIFO's reader got ("CSV")
    } cases[] = {
        {"a FIFO", {"--csv", "DIR/fifo"}, "CMD >OUT 2>ERR </dev/null", "fifo", Old::None, 0,
         "JSON", "", "CSV"},
        {"/dev/fd/3 of a pipe", {"--csv", "/dev/fd/3"}, "CMD 3>DIR/fifo >OUT 2>ERR </dev/null",
         "fifo", Old::None, 0, "JSON", "", "CSV"},
        {"/dev/stdout", {"--csv", "/dev/stdout"}, "CMD >OUT 2>ERR </dev/null", nullptr, Old::None,
         0, "JSONCSV", "", ""},
        {"the file standard output goes to", {"--csv", "DIR/stdout.txt"},
         "CMD >OUT 2>ERR </dev/null", nullptr, Old::None, 0, "JSONCSV", "", ""},
        {"/dev/null, twice", {"--csv", "/dev/null", "--plot", "/dev/null"},
         "CMD >OUT 2>ERR </dev/null", nullptr, Old::None, 0, "JSON", "", ""},
        {"closed standard output, a CSV", {"--csv", "DIR/old"}, "CMD >&- 2>ERR </dev/null",
         nullptr, Old::Kept, 1, "", "standard output is closed: the report has nowhere to go",
         ""},
        {"closed standard output, a picture", {"--image", "DIR/old.bmp"},
         "CMD >&- 2>ERR </dev/null", nullptr, Old::None, 1, "", "standard output is closed", ""},
        {"a read-only file", {"--csv", "DIR/old"}, "CMD >OUT 2>ERR </dev/null", nullptr,
         Old::ReadOnly, 1, "", "cannot write \"DIR/old\": the file is read-only", ""},
        // 4 blocks of 512 bytes: room for the report, not for the plot.
        {"a file size limit", {"--plot", "DIR/old"}, "ulimit -f 4; CMD >OUT 2>ERR </dev/null",
         nullptr, Old::Kept, 1, "JSON", "cannot write \"DIR/old\": File too large", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expand = [&](std::string s) {
            for (std::size_t at; (at = s.find("DIR")) != std::string::npos;)
                s.replace(at, 3, dir.path());
            for (std::size_t at; (at = s.find("JSON")) != std::string::npos;)
                s.replace(at, 4, json);
            for (std::size_t at; (at = s.find("CSV")) != std::string::npos;)
                s.replace(at, 3, csv);
            return s;
        };
        std::filesystem::remove(dir.file("old"));
        std::filesystem::remove(dir.file("old.bmp"));
        if (c.old != Old::None) {
            std::ofstream(dir.file("old")) << "kept\n";
            if (c.old == Old::ReadOnly)
                std::filesystem::permissions(dir.file("old"), std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::group_read);
        }
        std::optional<FifoReader> reader;
        if (c.fifo)
            reader.emplace(dir.file(c.fifo));
        std::vector<std::string> args = common;
        for (const std::string& o : c.outputs)
            args.push_back(expand(o));
        const ProgramRun run = runProgram(args, dir, expand(c.shell));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, expand(c.out));
        if (c.exitCode == 0)
            EXPECT_EQ(run.err, "");
        EXPECT_NE(run.err.find(expand(c.err)), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Unknown error"), std::string::npos) << run.err;
        if (reader) {
            EXPECT_EQ(reader->finish(), expand(c.fifoText));
            EXPECT_TRUE(isFifo(dir.file(c.fifo))) << "the FIFO was replaced";
            std::filesystem::remove(dir.file(c.fifo));
        }
        if (c.old != Old::None)
            EXPECT_EQ(readText(dir.file("old")), "kept\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("old.bmp")));
        EXPECT_TRUE(isCharacterDevice("/dev/null"));
        std::filesystem::remove(dir.file("old"));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4)
        << "the lawn, the reference CSV and the captured streams, no leftovers";
}

// On a full disk every output fails with the system's reason, exit status 1
// and the old file as it was, whether no page is free or a few are (the
// write, the last flush or the sync fails). Needs a 64 KB tmpfs, which only
// root may mount.
TEST(BatchOutputs, FullDiskKeepsTheOldFile)
{
    TempDir dir;
    // Large enough for a BMP of 15 pages; a post for the heatmap's black.
    std::vector<std::string> rows(120, std::string(160, '.'));
    rows[60][80] = '#';
    const std::string lawn = writeLawn(dir, "lawn.bmp", rows);
    const std::string disk = dir.file("disk");
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    const struct {
        std::string option;
        std::string file;
        int freePages;
        std::vector<std::string> more;
    } cases[] = {
        {"--image", "i.png", 0, {}}, // a picture that fits the write buffer
        {"--image", "i.bmp", 1, {}},
        {"--plot", "p.png", 3, {}},
        {"--heatmap", "h.png", 3, {}},
        {"--csv", "c.csv", 3, {"--every", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option + " with " + std::to_string(c.freePages) + " free pages");
        for (const auto& entry : std::filesystem::directory_iterator(disk))
            std::filesystem::remove(entry.path());
        const std::string old = disk + "/" + c.file;
        std::ofstream(old) << "kept\n";
        {
            // Fill the disk page by page, then free the pages asked for.
            const int fill = ::open((disk + "/fill").c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fill, 0);
            const std::vector<char> page(4096, 'x');
            off_t size = 0;
            while (::write(fill, page.data(), page.size()) == static_cast<ssize_t>(page.size()))
                size += static_cast<off_t>(page.size());
            ASSERT_GE(size, c.freePages * 4096);
            ASSERT_EQ(::ftruncate(fill, size - c.freePages * 4096), 0);
            ::close(fill);
        }
        std::vector<std::string> args = {lawn, "--steps", "3000", c.option, old};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const ProgramRun run = runProgram(args, dir);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // The CSV's rows fail as they are kept beside it, on the same disk.
        EXPECT_NE(run.err.find("cannot write \"" + old + "\": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("No space left on device\n"), std::string::npos) << run.err;
        EXPECT_EQ(readText(old), "kept\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 2)
            << "the old file and the filling, no leftovers";
    }
}

// A lawn that grows, over two strategies and two seeds: each run line
// carries its days, the CSV a row per run and day with the run lines'
// figures, the summary each day's mean and least kept share over the
// strategy's runs, and the plot and the grass picture are written.
TEST(BatchOutputs, GrowingLawnDaysInLinesCsvAndSummary)
{
    TempDir dir;
    const std::string lawn = writeLawn(dir, "lawn.png", PostLawn);
    const ProgramRun batch =
        runProgram({lawn, "--width", "14", "--at", "3,1", "--growth", "50", "--tolerance", "3",
                    "--days", "2", "--dock", "0,0", "--hours", "22:00-22:01,23:00-23:02",
                    "--strategy", "random,lanes", "--runs", "2", "--csv", dir.file("days.csv"),
                    "--plot", dir.file("kept.png"), "--grass", dir.file("grass.bmp")},
                   dir);
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<std::string> lines = batch.lines();
    ASSERT_EQ(lines.size(), 6u) << batch.out;
    std::string rows = csvHeader(true, true);
    for (int s = 0; s < 2; ++s) {
        long double mean[2] = {0, 0}, least[2] = {1, 1};
        for (int k = 0; k < 2; ++k) {
            const std::string& line = lines[s * 3 + k];
            EXPECT_EQ(jsonField(line, "days"), "2");
            const std::string grass = line.substr(line.find("\"grass\":["));
            for (int d = 0; d < 2; ++d) {
                const std::size_t at = grass.find("{\"day\":" + std::to_string(d + 1));
                ASSERT_NE(at, std::string::npos) << line;
                const std::string day = grass.substr(at);
                const long double kept = jsonNumber(day, "kept");
                mean[d] += kept / 2;
                least[d] = std::min(least[d], kept);
                rows += std::to_string(s * 2 + k + 1) + "," + (s == 0 ? "random" : "lanes") + "," +
                        std::to_string(5489 + k) + "," + std::to_string(d + 1) + "," +
                        jsonField(day, "kept") + "," + jsonField(day, "mean_height") + "," +
                        jsonField(day, "p99_height") + "," + jsonField(day, "hours_mowed") + "\n";
            }
        }
        const std::string& summary = lines[s * 3 + 2];
        for (int d = 0; d < 2; ++d) {
            const std::string day =
                summary.substr(summary.find("{\"day\":" + std::to_string(d + 1)));
            EXPECT_NEAR(double(jsonNumber(day, "mean")), double(mean[d]), 1e-15);
            EXPECT_EQ(jsonNumber(day, "min"), least[d]);
        }
    }
    EXPECT_EQ(readText(dir.file("days.csv")), rows);
    EXPECT_EQ(QImage(QString::fromStdString(dir.file("kept.png"))).size(),
              QSize(PlotWidth, PlotHeight));
    EXPECT_EQ(QImage(QString::fromStdString(dir.file("grass.bmp"))).size(), QSize(7, 5));
}
