#pragma once

#include "core/lawnpicture.h"

#include <QString>

// Reads a lawn picture file (format from the extension, as Qt's image reader
// chooses it). Raises EFOpenError "Unable to open file "<name>"" when the
// file is missing or cannot be opened, and an EFOpenError naming the file
// when it opens but holds no readable picture. Nothing is half-loaded.
LawnPicture loadLawnPicture(const QString& fileName);
