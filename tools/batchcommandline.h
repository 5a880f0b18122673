#pragma once

#include "runs/batchoptions.h"

#include <string>
#include <vector>

// Reads the arguments after the program name. Numbers use '.' as decimal
// separator whatever the locale. Raises BatchUsageError.
BatchOptions parseBatchOptions(const std::vector<std::string>& args);

// The text of --help.
std::string batchUsage();
// The line that follows an error message: how to get the usage.
std::string batchUsageHint();
// "verdano-batch 0.1.0".
std::string batchVersion();
