#pragma once

#include <QIODevice>
#include <QString>

// A device that writes straight to a file descriptor, unbuffered, and keeps
// the system's reason for the first write that failed. Qt's own files take
// a write that a full disk cuts short for a success without a reason, and
// report the rest later as "Unknown error"; here the rest is written at
// once, which then fails with the disk's own reason ("No space left on
// device"). A failed write is taken as written and what follows is dropped,
// so that a picture's encoder finishes without complaints of its own
// (libpng prints them on standard error): read failure() at the end.
class DescriptorWriter : public QIODevice {
public:
    // Writes to `fd`, and closes it at the end when `owns`.
    DescriptorWriter(int fd, bool owns);
    ~DescriptorWriter() override;

    int descriptor() const { return fd_; }
    // The reason of the first failure, as the system says it; empty when none.
    const QString& failure() const { return failure_; }
    // Closes the descriptor when it is owned; false (with the reason) when
    // that fails, as it can on file systems that write back late.
    bool closeDescriptor();

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void fail(int error);

    int fd_;
    bool owns_;
    QString failure_;
};
