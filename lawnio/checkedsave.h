#pragma once

#include <QString>

#include <optional>

class QSaveFile;

// Puts what was written to `file` in place of the old file only once every
// byte of it is on the disk: a failed write, the last buffered bytes (which
// QSaveFile::commit() flushes itself, but whose failure on a full disk it
// does not see) and the file's sync to disk are all checked while the old
// file still stands. On failure the old file stays, and the reason is the
// system's ("No space left on device"). Write through a DescriptorWriter on
// file.handle() for the reason of a failed write.
std::optional<QString> commitChecked(QSaveFile& file);
