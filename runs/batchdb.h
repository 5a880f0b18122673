#pragma once

#include <cstddef>

class OutputFile;
struct BatchOptions;
struct BatchProducts;
struct RunKeep;
struct RunResult;

// --db for the command line's runs: the writers of its row in
// BatchOutputs. Each run that ends normally goes into the results database
// in a transaction of its own, as the run of a study with the same
// settings would (its `every` the command line's --every, its lawn named
// as the command line names it).

// Every run keeps its samples for the database.
void keepResultsDb(const OutputFile& file, RunKeep& first, RunKeep& others);
// Opens the database, made when missing; false (with the reason on
// standard error) when it cannot be, or is not a results database.
bool beginResultsDb(OutputFile& file, const BatchOptions& options);
// Writes the run; a failure is reported once and the database keeps the
// runs written before it.
void addResultsDb(OutputFile& file, RunResult& run, std::size_t strategyIndex,
                  BatchProducts& products);
// Closes the database; false when a write failed.
bool finishResultsDb(OutputFile& file, BatchProducts& products);
