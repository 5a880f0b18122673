/*
 * Pipes raw frames into a child ffmpeg and moves its finished file to the wanted name. The calls
 * go open, addFrame once or more, then finish; pid_ above 0 marks the span in which frames are
 * taken. Once open has begun making files, nearly all errors go through fail, which cleans up by
 * way of abandon and then throws. The descriptors, pid_ and temp_ each have a value meaning
 * "nothing held", so abandon can run at any stage and more than once.
 */
#include "lawnio/videowriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The process's umask, read without setting it: umask() can only read it
// by changing it, which another thread making a file meanwhile would feel.
mode_t currentUmask()
{
    // The line reads like "Umask: 0022"; its digits are octal, so the number is parsed in base 8.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
    // Without a readable value the common default is used. In finish it turns 0666 into 0644,
    // where mkostemp had made the file 0600.
    return 022;
}

} // namespace

VideoWriter::VideoWriter(QString program) : program_(std::move(program)) {}

VideoWriter::~VideoWriter()
{
    abandon();
}

// The checks up to path_ throw directly rather than through fail, so a refused call leaves a video
// already being written untouched, its path and size included.
void VideoWriter::open(const QString& path, int width, int height, double fps)
{
    if (isOpen())
        throw VideoError(path.toStdString() + ": a video is already being written");
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        throw VideoError(path.toStdString() + ": frames of " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels cannot be encoded (1..16384 each)");
    // Put as a negation so that NaN, for which both comparisons are false, is refused too.
    if (!(fps > 0 && fps <= 1000))
        throw VideoError(path.toStdString() + ": " + QString::number(fps).toStdString() +
                         " frames a second is not above 0 and at most 1000");
    if (QFileInfo(path).isDir())
        throw VideoError(path.toStdString() + ": is a folder");
    path_ = path;
    width_ = width;
    height_ = height;
    frames_ = 0;
    findTarget();
    const QFileInfo target(QFile::decodeName(target_.c_str()));
    // A stream's folder may be none to write in (/dev).
    const QString folder = stream_ ? QDir::tempPath() : target.absolutePath();

    // The temporary file beside the video, so that the rename at the end
    // stays on one file system; hidden, and named after the video.
    temp_ = (folder + "/." + target.fileName() + ".XXXXXX").toStdString();
    // mkostemp replaces the XXXXXX inside temp_ itself, so from here temp_ holds the real name. On
    // failure temp_ is emptied, or a later abandon would try to unlink a file that was never made.
    tempFd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (tempFd_ < 0) {
        const int error = errno;
        temp_.clear();
        throw VideoError(path.toStdString() + ": cannot be written: " + systemError(error).toStdString());
    }

    int pair[2];
    // A memory file instead of a pipe: ffmpeg can't block on messages nobody reads, and they can
    // still be read after it has ended. Close-on-exec on the socket pair keeps this program's end
    // out of ffmpeg, which would otherwise hold its own input open and never see it end.
    errors_ = memfd_create("ffmpeg-errors", MFD_CLOEXEC);
    if (errors_ < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        fail("cannot start ffmpeg: " + systemError(errno));
    socket_ = pair[0];

    const QString size = QString::number(videoWidth()) + "x" + QString::number(videoHeight());
    const QStringList arguments = {
        program_, "-hide_banner", "-nostats", "-loglevel", "error",
        // Raw frames on standard input, as they come.
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
        "-framerate", QString::number(fps, 'g', 12), "-i", "pipe:0",
        "-an", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "20",
        "-movflags", "+faststart", "-f", "mp4", "-y", QString::fromStdString(temp_)};
    std::vector<std::string> args;
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    // The pointers are taken in a second loop, once args has stopped growing: a reallocation would
    // move the strings and leave earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The copies made by dup2 lose close-on-exec, so ffmpeg gets descriptors 0 and 2 while the
    // originals close when it starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors_, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // This program's copy of ffmpeg's socket end goes as well. While it stayed open, the end of
    // ffmpeg would not break the connection, and send could wait for ever instead of giving EPIPE.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (spawned == ENOENT)
        fail(program_ + " was not found: the video needs FFmpeg (apt-get install ffmpeg)");
    if (spawned != 0)
        fail("cannot start " + program_ + ": " + systemError(spawned));
    // Set only once ffmpeg runs, so the failures above have no process to kill. From here isOpen
    // is true.
    pid_ = pid;
    // Sized for the padded frame: 5 x 3 pixels become 6 x 4, which is 72 bytes.
    bytes_.assign(static_cast<std::size_t>(videoWidth()) * static_cast<std::size_t>(videoHeight()) * 3, 0);
}

// A frame of the wrong size ends the whole video, not just this call, since fail abandons it.
void VideoWriter::addFrame(const QImage& frame)
{
    if (!isOpen())
        throw VideoError(path_.toStdString() + ": no video is open");
    if (frame.width() != width_ || frame.height() != height_)
        fail("frame " + QString::number(frames_ + 1) + " is " + QString::number(frame.width()) +
             " x " + QString::number(frame.height()) + " pixels, the video's frames " +
             QString::number(width_) + " x " + QString::number(height_));
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        fail("out of memory for frame " + QString::number(frames_ + 1));
    // Rows of exactly three bytes a pixel, the last column and row repeated
    // up to the even size.
    const std::size_t row = static_cast<std::size_t>(videoWidth()) * 3;
    const std::size_t used = static_cast<std::size_t>(width_) * 3;
    // Copied row by row because QImage aligns its rows to four bytes. With a width of 5, used is
    // 15 and row is 18: bytes 12 to 14 are repeated at 15 to 17. With a height of 3, the fourth
    // row reads row 2 again.
    for (int y = 0; y < videoHeight(); ++y) {
        unsigned char* out = bytes_.data() + static_cast<std::size_t>(y) * row;
        const uchar* in = rgb.constScanLine(std::min(y, height_ - 1));
        std::memcpy(out, in, used);
        if (row > used)
            std::memcpy(out + used, in + used - 3, 3);
    }
    // A blocking send: ffmpeg takes the frame when it is ready for it.
    // MSG_NOSIGNAL: an ffmpeg that ended gives EPIPE, not a signal that
    // would end this program.
    std::size_t sent = 0;
    // A stream socket may take only part of the frame, so the rest is sent from where it stopped.
    while (sent < bytes_.size()) {
        const ssize_t n = ::send(socket_, bytes_.data() + sent, bytes_.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(socket_);
            // The input is closed before the wait, so an ffmpeg still reading sees its end and can
            // exit. The message is fetched before fail, which closes errors_.
            socket_ = -1;
            const int status = waitForFfmpeg();
            const QString said = ffmpegMessage();
            fail(program_ + " stopped at frame " + QString::number(frames_ + 1) +
                 (status ? " (status " + QString::number(status) + ")" : QString()) + ": " +
                 (said.isEmpty() ? systemError(error) : said));
        }
        sent += static_cast<std::size_t>(n);
    }
    // Counted only when the whole frame has gone, which is why messages about the current frame
    // add 1.
    ++frames_;
}

void VideoWriter::finish()
{
    if (!isOpen())
        throw VideoError(path_.toStdString() + ": no video is open");
    if (frames_ == 0)
        fail("a video needs at least one frame");
    ::close(socket_); // the end of the input: ffmpeg finishes the file
    socket_ = -1;
    const int status = waitForFfmpeg();
    if (status != 0) {
        const QString said = ffmpegMessage();
        fail(program_ + " failed (status " + QString::number(status) + ")" +
             (said.isEmpty() ? QString() : ": " + said));
    }
    // tempFd_ was opened before ffmpeg started but refers to the same file, so its size shows what
    // ffmpeg wrote. An empty file counts as a failure even with exit status 0.
    struct stat st {};
    if (::fstat(tempFd_, &st) != 0 || st.st_size == 0)
        fail(program_ + " wrote nothing");
    // The file is whole on disk before it takes the name, and has the mode
    // a new file would.
    if (::fchmod(tempFd_, 0666 & ~currentUmask()) != 0 || ::fsync(tempFd_) != 0)
        fail("cannot be written: " + systemError(errno));
    ::close(tempFd_);
    // temp_ stays set until the video is in place, so if the copy or the rename fails, abandon
    // still removes the file.
    tempFd_ = -1;
    if (stream_) {
        copyToStream();
    } else if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail("cannot be written: " + systemError(errno));
    }
    temp_.clear();
    abandon(); // closes what is left
}

// stat follows links and lstat doesn't: the first tells whether the name ends at a stream, the
// second walks the links one at a time. rename would replace a link itself, so target_ has to be
// the name at the end of the chain.
void VideoWriter::findTarget()
{
    target_ = QFile::encodeName(path_).toStdString();
    struct stat at {};
    stream_ = ::stat(target_.c_str(), &at) == 0 && !S_ISREG(at.st_mode) && !S_ISDIR(at.st_mode);
    if (stream_)
        return; // opened by its name, through any link (/dev/stdout)
    // A link, or a chain of them: the file at its end, there or not yet.
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        if (::lstat(target_.c_str(), &st) != 0)
            return;
        if (!S_ISLNK(st.st_mode))
            return;
        std::string to(4096, '\0');
        const ssize_t n = ::readlink(target_.c_str(), to.data(), to.size());
        if (n < 0)
            return;
        // readlink adds no terminating zero; its count gives the length.
        to.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder the link is in: /videos/a.mp4 pointing to b.mp4
        // gives /videos/b.mp4.
        if (to.empty() || to[0] != '/') {
            const auto slash = target_.rfind('/');
            to = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) + to;
        }
        target_ = to;
    }
}

// Called by finish after tempFd_ is closed, so the video is opened again by name.
void VideoWriter::copyToStream()
{
    // Neither created nor truncated: a stream is written into as it is.
    const int out = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0)
        fail("cannot be written: " + systemError(errno));
    const int in = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int error = errno;
        ::close(out);
        fail("cannot read back the video: " + systemError(error));
    }
    std::vector<char> buffer(1 << 16);
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        // A pipe or device may take fewer bytes than offered. An interrupted write changes neither
        // sent nor error, so the loop simply tries again.
        for (ssize_t sent = 0; sent < got && error == 0;) {
            const ssize_t n = ::write(out, buffer.data() + sent, static_cast<std::size_t>(got - sent));
            if (n < 0 && errno != EINTR)
                error = errno;
            else if (n > 0)
                sent += n;
        }
        if (error != 0)
            break;
    }
    ::close(in);
    // close can be the first to report a failed write; an earlier error is kept over it.
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0)
        fail("cannot be written: " + systemError(error));
    ::unlink(temp_.c_str());
}

// ffmpeg is killed and waited for before the file is unlinked, so no zombie is left. path_ and
// frames_ are kept: fail names the path afterwards, and frames() still answers after finish.
void VideoWriter::abandon()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitForFfmpeg();
    }
    if (errors_ >= 0)
        ::close(errors_);
    errors_ = -1;
    if (tempFd_ >= 0)
        ::close(tempFd_);
    tempFd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

void VideoWriter::fail(const QString& reason)
{
    abandon();
    throw VideoError(path_.toStdString() + ": " + reason.toStdString());
}

// Clearing pid_ makes isOpen false and keeps a later abandon from signalling a number the system
// may have given to another process. A kill by signal 9 gives 137.
int VideoWriter::waitForFfmpeg()
{
    if (pid_ <= 0)
        return 0;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Must run before abandon closes errors_. With 5000 bytes of messages, reading starts at 3000, and
// at most the last four lines are joined.
QString VideoWriter::ffmpegMessage() const
{
    if (errors_ < 0)
        return {};
    struct stat st {};
    if (::fstat(errors_, &st) != 0)
        return {};
    // The last few lines say what went wrong.
    const off_t keep = 2000;
    const off_t from = st.st_size > keep ? st.st_size - keep : 0;
    std::string text(static_cast<std::size_t>(st.st_size - from), '\0');
    const ssize_t n = ::pread(errors_, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    QString said = QString::fromLocal8Bit(text).trimmed();
    const QStringList lines = said.split('\n', Qt::SkipEmptyParts);
    return lines.mid(std::max<qsizetype>(0, lines.size() - 4)).join("; ");
}
