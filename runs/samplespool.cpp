/*
 * Appends samples to a spool file as fixed-size binary rows and later replays them in the order
 * written. The first failure stays in error_: from then on add() does nothing and each() returns
 * false without handing out a sample. A successful each() leaves the file position at the end, so
 * samples can still be added after it.
 */
#include "runs/samplespool.h"

#include "core/errors.h"
#include "runs/csvspool.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// A sample as the file holds it.
struct Row {
    std::int64_t steps;
    double time, path, coverage;
};

} // namespace

SampleSpool::SampleSpool(const std::string& folder) : file_(openSpoolFile(folder, "samples")) {}

SampleSpool::~SampleSpool()
{
    std::fclose(file_);
}

void SampleSpool::fail(const char* what)
{
    // The first failure wins. errno is read here, so this has to run straight after the call that
    // failed.
    if (error_.empty())
        error_ = std::string(what) + ": " + std::strerror(errno);
}

void SampleSpool::add(const RunSample& sample)
{
    if (!error_.empty())
        return;
    const Row row{static_cast<std::int64_t>(sample.steps), static_cast<double>(sample.time), static_cast<double>(sample.path),
                  static_cast<double>(sample.coverage)};
    if (std::fwrite(&row, sizeof row, 1, file_) != 1)
        fail("cannot keep the samples");
    ++count_;
}

bool SampleSpool::each(const std::function<void(const RunSample&)>& take)
{
    if (error_.empty() && std::fflush(file_) != 0)
        fail("cannot keep the samples");
    if (error_.empty() && std::fseek(file_, 0, SEEK_SET) != 0)
        fail("cannot read back the samples");
    if (!error_.empty())
        return false;
    std::vector<Row> rows(1 << 14);
    std::uint64_t read = 0;
    while (read < count_) {
        const std::size_t got = std::fread(rows.data(), sizeof(Row), rows.size(), file_);
        for (std::size_t i = 0; i < got && read < count_; ++i, ++read)
            take({static_cast<std::uint64_t>(rows[i].steps), rows[i].time, rows[i].path, rows[i].coverage});
        if (got < rows.size() && read < count_) {
            // A read that merely meets the end of the file sets no errno, so EIO gives the message
            // a reason.
            errno = std::ferror(file_) ? errno : EIO;
            fail("cannot read back the samples");
            return false;
        }
    }
    // Written again from the end, should a run be read twice.
    std::fseek(file_, 0, SEEK_END);
    return true;
}
