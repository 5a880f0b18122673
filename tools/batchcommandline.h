#pragma once

#include "runs/batchoptions.h"

#include <string>
#include <vector>

// Reads the arguments after the program name. Numbers use '.' as decimal
// separator whatever the locale. Raises BatchUsageError.
BatchOptions parseBatchOptions(const std::vector<std::string>& args);

// "unknown option '--until-coverag' (did you mean --until-coverage?)":
// the nearest of `known` when it is near enough to be a slip.
std::string unknownOption(const std::string& arg, const std::vector<std::string>& known);

// "--name=value" as "--name" "value" for the options of `valued`, so that
// CLI11 takes an empty value as one; all after "--" as it is.
std::vector<std::string> splitInlineValues(const std::vector<std::string>& args,
                                           const std::vector<std::string>& valued);

// Qt's notes (no runtime directory, a decoder's complaint about a broken
// file and the like) would mix with the program's own messages, which say
// what went wrong: only its errors go to standard error.
void quietQt();

// The text of --help.
std::string batchUsage();
// The line that follows an error message: how to get the usage.
std::string batchUsageHint();
// "verdano-batch 0.1.0".
std::string batchVersion();
