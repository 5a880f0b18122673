#pragma once

#include "tools/batchoptions.h"
#include "tools/batchpictures.h"
#include "tools/batchrun.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QSaveFile;

// "verdano-batch: <message>" on standard error.
void printBatchError(const std::string& message);

// An output file, opened before the runs so that an unwritable path stops
// the batch before any work, and written under a temporary name that only
// replaces FILE when everything went well.
class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) noexcept;

    // False (with the reason on standard error) when it cannot be written.
    bool open(const std::string& name);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& name() const { return name_; }
    // A write failed: the file is left as it was at the end.
    bool failed = false;

    // Writes `size` bytes; false when they were not all written.
    bool write(const char* data, std::size_t size);
    // The reason of the last failure, as the system says it.
    std::string errorString() const;
    // Writes `image` and puts the file in place; false (with the reason) on
    // failure. A null image is one memory ran out for.
    bool commitImage(const QImage& image, const char* format);
    // Puts the file in place; false (with the reason) when that fails.
    bool commit();
    // Leaves FILE as it was.
    void discard();

private:
    std::string name_;
    std::unique_ptr<QSaveFile> file_;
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
    void (*keep)(RunKeep& first, RunKeep& others);
    // Needs the first run's picture, which a run that failed has not.
    bool needsFirstPicture;
    // Null, or the start of the file, written when it is opened.
    bool (*begin)(OutputFile& file);
    // Null, or takes what a run that ended normally left for it (run `index`
    // in the batch's order), as each run is reported.
    void (*add)(OutputFile& file, RunResult& run, std::size_t strategyIndex,
                BatchProducts& products);
    // Writes the rest and puts the file in place; false (with the reason
    // on standard error) when that failed.
    bool (*finish)(OutputFile& file, BatchProducts& products);
};
extern const std::vector<BatchOutput> BatchOutputs;
