#include "lawnio/checkedsave.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

std::optional<QString> cancelled(QSaveFile& file, const QString& reason)
{
    file.cancelWriting();
    return reason;
}

} // namespace

std::optional<QString> commitChecked(QSaveFile& file)
{
    // Read before anything else: closing the file forgets a failed write's
    // reason, and commit() then fails with "Unknown error".
    if (file.error() != QFileDevice::NoError)
        return cancelled(file, file.errorString());
    if (!file.flush())
        return cancelled(file, file.errorString());
    // Blocks some file systems allocate only when the data is written back
    // (network and quota-bound ones) fail here, not at write().
    const int handle = file.handle();
    if (handle >= 0 && ::fsync(handle) != 0 && errno != EINVAL && errno != EROFS)
        return cancelled(file, QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
