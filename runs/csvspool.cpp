/*
 * Buffers one run's CSV rows on disk and plays them back in pieces. add() appends formatted rows,
 * and copyTo() flushes, rewinds and reads them all. Both share error_, which once set stops
 * further writing and reading.
 */
#include "runs/csvspool.h"

#include "core/errors.h"
#include "runs/batchreport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

// O_TMPFILE where the file system has it, else a named file removed at once.
int openUnnamedFile(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These three errors are taken as O_TMPFILE not being supported here; others, such as a
    // missing permission, go back to the caller with errno intact.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // mkostemp overwrites the X's in place, so `name` then holds the real name for unlink. The
    // data lives on until the descriptor is closed.
    std::string name = folder + "/.verdano-batch-rows-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

std::FILE* openSpoolFile(const std::string& folder, const char* what)
{
    const int fd = openUnnamedFile(folder);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w+") : nullptr;
    if (file == nullptr) {
        // The reason is read before close(), which may change errno.
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw Exception("cannot keep the " + std::string(what) + " in \"" + folder + "\": " + reason);
    }
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    return file;
}

CsvSpool::CsvSpool(const std::string& folder, std::uint64_t runNumber, std::string strategy,
                   std::uint32_t seed)
    : file_(openSpoolFile(folder, "CSV rows")), runNumber_(runNumber),
      strategy_(std::move(strategy)), seed_(seed)
{
}

CsvSpool::~CsvSpool()
{
    std::fclose(file_);
}

void CsvSpool::fail(const char* what)
{
    // The first failure is kept, as later ones tend to follow from it.
    if (error_.empty())
        error_ = std::string(what) + ": " + std::strerror(errno);
}

void CsvSpool::add(const RunSample& sample)
{
    if (!error_.empty())
        return;
    const std::string row = csvRow(runNumber_, strategy_, seed_, sample);
    if (std::fwrite(row.data(), 1, row.size(), file_) != row.size())
        fail("cannot keep the CSV rows");
}

bool CsvSpool::copyTo(const std::function<bool(const char*, std::size_t)>& write)
{
    // Rows still in the stream's buffer can fail to reach the disk here, so this is checked like a
    // write.
    if (error_.empty() && std::fflush(file_) != 0)
        fail("cannot keep the CSV rows");
    if (error_.empty() && std::fseek(file_, 0, SEEK_SET) != 0)
        fail("cannot read back the CSV rows");
    if (!error_.empty())
        return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
        // A refusal by `write` leaves error_ empty, which lets the caller tell it from a spool
        // failure.
        if (got > 0 && !write(buffer.data(), got))
            return false;
        // A short read means the end or an error, and ferror tells which.
        if (got < buffer.size()) {
            if (std::ferror(file_)) {
                fail("cannot read back the CSV rows");
                return false;
            }
            return true;
        }
    }
}
