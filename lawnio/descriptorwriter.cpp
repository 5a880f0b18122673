/*
 * Repeats writes to a descriptor until a block is out or one fails; after a failure
 * closeDescriptor returns false even if the close itself succeeds.
 */
#include "lawnio/descriptorwriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

DescriptorWriter::DescriptorWriter(int fd, bool owns) : fd_(fd), owns_(owns)
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

DescriptorWriter::~DescriptorWriter()
{
    if (owns_ && fd_ >= 0)
        ::close(fd_);
}

void DescriptorWriter::fail(int error)
{
    if (failure_.isEmpty())
        failure_ = QString::fromLocal8Bit(std::strerror(error));
    setErrorString(failure_);
}

bool DescriptorWriter::closeDescriptor()
{
    if (!owns_ || fd_ < 0)
        return failure_.isEmpty();
    const int fd = fd_;
    // Cleared before closing, so that a second call or the destructor cannot close a number the
    // system may since have given to another file.
    fd_ = -1;
    // The descriptor is gone whatever close() says, so it is not retried.
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
    return failure_.isEmpty();
}

qint64 DescriptorWriter::readData(char*, qint64)
{
    return -1;
}

qint64 DescriptorWriter::writeData(const char* data, qint64 size)
{
    if (!failure_.isEmpty())
        return size;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, static_cast<std::size_t>(size - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A write that returns 0 sets no errno, so EIO stands in for the reason, and the loop
            // ends instead of spinning.
            fail(n < 0 ? errno : EIO);
            return size;
        }
    }
    return done;
}
