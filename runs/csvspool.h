#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct RunSample;

// A file with no name in `folder`, open for reading and writing, that
// vanishes when closed: its descriptor, or -1 (errno tells why).
int openUnnamedFile(const std::string& folder);
// The same as a buffered stream; raises Exception "cannot keep the WHAT in
// FOLDER: why" when it cannot be made.
std::FILE* openSpoolFile(const std::string& folder, const char* what);

// One run's CSV rows, written while the run goes into an unnamed file in
// the CSV output's folder (on the disk the CSV goes to, not in memory), so
// that runs on several threads can each write theirs and the rows still
// reach the output in run order. The file vanishes with the object.
class CsvSpool {
public:
    // Raises Exception when no such file can be made in `folder`.
    CsvSpool(const std::string& folder, std::uint64_t runNumber, std::string strategy,
             std::uint32_t seed);
    ~CsvSpool();
    CsvSpool(const CsvSpool&) = delete;
    CsvSpool& operator=(const CsvSpool&) = delete;

    // The sample's row. A row that cannot be written is remembered, not
    // raised: the run goes on, and copyTo() fails.
    void add(const RunSample& sample);
    // Hands the rows to `write` in pieces; false when a row could not be
    // spooled or read back, or `write` returned false. error() tells why
    // (empty when `write` failed).
    bool copyTo(const std::function<bool(const char* data, std::size_t size)>& write);
    const std::string& error() const { return error_; }

private:
    void fail(const char* what);

    std::FILE* file_ = nullptr;
    std::uint64_t runNumber_;
    std::string strategy_;
    std::uint32_t seed_;
    std::string error_;
};
