#pragma once

#include "core/errors.h"
#include "core/lawnpicture.h"

#include <QString>

#include <cstdint>
#include <string>

// A lawn picture of more pixels than the caller allows. The message names
// the file, its size and the limit.
class ELawnTooLarge : public EFOpenError {
public:
    using EFOpenError::EFOpenError;
};

// `"name"`: a file name as messages quote it.
std::string quoted(const QString& fileName);

// Reads a lawn picture file (its format told by its contents). Nothing is
// half-loaded: every failure raises an EFOpenError and returns nothing.
// - "Unable to open file "<name>"" when it is missing or cannot be opened.
// - ELawnTooLarge ""<name>" is W x H pixels; the limit is N" when the
//   picture announces more than `maxPixels` pixels, before any pixel memory
//   is taken.
// - "The picture in file "<name>" is truncated (...)" when a BMP's data ends
//   before its pixels do (uncompressed, run-length encoded or OS/2).
// - "Not enough memory to load the picture in file "<name>" ..." when
//   memory runs out.
// - "Unable to read a picture from file "<name>": <reason>" otherwise.
// A pipe or other file that can be read only once is read into memory,
// its header before its body: a header over the budget, or one that gives
// no size where its format keeps the size in its first bytes, is refused
// before the rest is read; the rest is read up to what a picture of the
// size announced (else of `maxPixels` pixels) can take.
//
// Memory at the peak: the lawn's four bytes a pixel, which 24- and 32-bit
// colour pictures are decoded straight into; other kinds add the decoder's
// own picture (one byte a pixel for palettes and grey, eight for 16-bit
// channels) and a band of rows being converted.
LawnPicture loadLawnPicture(const QString& fileName, std::int64_t maxPixels = DefaultMaxPixels);

// Why a lawn file cannot be opened, in the system's words ("No such file or
// directory", "Permission denied", "it is a folder"); empty when it can.
// The window's message stays the classic one; the batch adds this.
QString whyUnopenable(const QString& fileName);
