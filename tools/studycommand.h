#pragma once

#include <string>
#include <vector>

// Is this command line (the arguments after the program's name) a study,
// a merge or a report from a database: --study, --merge or --report
// before any "--"?
bool isStudyCommand(const std::vector<std::string>& args);

// Runs it, with messages on standard error and JSON lines on standard
// output; returns the exit status: 0 done, 1 a lawn, database or run that
// failed, 2 a bad command line or study file, or files that collide.
// `program` is argv[0], for Qt.
int studyCommand(const std::vector<std::string>& args, char* program);

// The usage's lines for these commands.
std::string studyUsage();
