#pragma once

#include "runs/batchoptions.h"
#include "runs/batchpictures.h"
#include "runs/batchrun.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
class DescriptorWriter;
class QSaveFile;

// "verdano-batch: <message>" on standard error.
void printBatchError(const std::string& message);

// An output file, opened before the runs so that an unwritable path stops
// the batch before any work. What it is decides how it is written:
// - a plain file (or a name not yet there) is written under a temporary
//   name that replaces FILE only once every byte of it is on the disk;
// - the file standard output goes to (the same device and inode, however
//   named: /dev/stdout, the file the report is redirected to) is kept aside
//   and written through standard output after the report's lines, which
//   a file of its own would overwrite or be overwritten by;
// - anything else (a device, a FIFO, /dev/fd/N of a pipe) is written
//   straight into, as a stream: renaming onto it would replace it.
class OutputFile {
public:
    enum class Kind { Replaced, StandardOutput, Stream };

    OutputFile();
    ~OutputFile();
    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) noexcept;

    // False (with the reason on standard error) when it cannot be written.
    bool open(const std::string& name);
    // For an output that writes FILE itself: takes the name, opens nothing.
    void openOwn(const std::string& name);
    bool isOpen() const { return file_ != nullptr || own_; }
    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }
    // Where the runs may keep scratch files for this output: its own folder
    // for a plain file (the disk it goes to), else the temporary folder.
    std::string scratchFolder() const;
    // A write failed: the file is left as it was at the end.
    bool failed = false;

    // Writes `size` bytes; false when they were not all written.
    bool write(const char* data, std::size_t size);
    // The reason of the first failure, as the system says it.
    std::string errorString() const;
    // Writes `image` and puts the file in place; false (with the reason) on
    // failure. A null image is one memory ran out for.
    bool commitImage(const QImage& image, const char* format);
    // Puts the file in place, or writes it to standard output, once every
    // write, the last flush and the close succeeded; false (with the
    // reason) when one failed.
    bool commit();
    // Leaves FILE as it was (a stream keeps what it was sent; an output
    // that writes FILE itself lets go of it).
    void discard();

    // What an output that writes FILE itself holds while the runs go.
    std::shared_ptr<void> writer;

private:
    bool fail(const std::string& reason);
    bool commitToStandardOutput();

    std::string name_;
    Kind kind_ = Kind::Replaced;
    std::unique_ptr<QSaveFile> save_; // the plain file's new version
    // Writes to the new version, the stream itself, or the unnamed file
    // kept aside for standard output.
    std::unique_ptr<DescriptorWriter> file_;
    std::string error_;
    bool own_ = false;
};

// What the runs left for the outputs written after them.
struct BatchProducts {
    const BatchOptions& options;
    std::string lawnName;   // the lawn file's name, for titles
    bool namesStrategies;   // more than the classic random strategy alone
    std::optional<RunResult> first; // the first run, when it ended normally
    std::vector<PlotLine> plotLines;
};

// An output file of the batch. The table of them, BatchOutputs, makes the
// options, the usage's lines, the collision checks, what the runs keep and
// the writers, so that a new output is one row there.
struct BatchOutput {
    const char* option;              // "--image"
    std::string BatchOptions::*file; // where the option's FILE goes
    const char* usage;               // the usage's text after "--option FILE"
    // Refuses a file name the output cannot write (the format named by its
    // extension): the message, or empty. Null: any name.
    std::string (*refuse)(const std::string& file);
    // Adds what the runs must keep for it: the first run, the others.
    void (*keep)(const OutputFile& file, RunKeep& first, RunKeep& others);
    // Needs the first run (its picture, or its lawn to run it again), which
    // a run that failed has not left.
    bool needsFirstPicture;
    // Null, or the start of the file, written when it is opened.
    bool (*begin)(OutputFile& file, const BatchOptions& options);
    // Null, or takes what a run that ended normally left for it (run `index`
    // in the batch's order), as each run is reported.
    void (*add)(OutputFile& file, RunResult& run, std::size_t strategyIndex,
                BatchProducts& products);
    // Writes the rest and puts the file in place; false (with the reason
    // on standard error) when that failed.
    bool (*finish)(OutputFile& file, BatchProducts& products);
    // Writes FILE itself instead of through a temporary file that replaces
    // it at the end: a database, added to run by run in place, or a video,
    // which ffmpeg writes. Its `begin` checks that FILE can be written and
    // its failure stops the batch before any run.
    bool ownWriter = false;
};
extern const std::vector<BatchOutput> BatchOutputs;
