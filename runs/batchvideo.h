#pragma once

#include "core/lawnpicture.h"
#include "core/mowersetup.h"

#include <QString>

#include <cstdint>
#include <string>

class OutputFile;
struct BatchOptions;
struct BatchProducts;
struct RunKeep;
struct RunResult;

// Writes a time-lapse MP4 of the run of `strategy` and `seed` with
// `options` on `lawn` (the lawn as the run starts), which ran before and
// ended as `ended` did: the run is made again through runOnce, and frames
// are taken at `frames` even steps of its simulated time from 0 to the end
// (the first after the placement, the last at the end), each encoded as
// it comes. Raises VideoError, also when the run does not end as `ended`
// did.
void writeRunVideo(const QString& path, LawnPicture lawn, const BatchOptions& options,
                   Strategy strategy, std::uint32_t seed, const RunResult& ended,
                   std::int64_t frames);

// --video: the writers of its row in BatchOutputs.
std::string refuseUnlessVideo(const std::string& file);
// The first run keeps the lawn it started with, to be run again.
void keepVideo(const OutputFile& file, RunKeep& first, RunKeep& others);
// ffmpeg is there and the video's folder can be written; else false (with
// the reason on standard error).
bool beginVideo(OutputFile& file, const BatchOptions& options);
// Writes the video of the first run; false (with the reason) on failure.
bool finishVideo(OutputFile& file, BatchProducts& products);
