/*
 * Carries --db through a batch: keepResultsDb has the runs keep their samples, beginResultsDb
 * opens the database as the output's writer, addResultsDb records runs through it and
 * finishResultsDb lets it go.
 */
#include "runs/batchdb.h"

#include "runs/batchoutputs.h"
#include "runs/resultsdb.h"
#include "runs/studyrun.h"

void keepResultsDb(const OutputFile&, RunKeep& first, RunKeep& others)
{
    first.samples = others.samples = true;
}

bool beginResultsDb(OutputFile& file, const BatchOptions&)
{
    try {
        file.writer = std::make_shared<ResultsDb>(file.name());
        return true;
    } catch (const ResultsDbError& e) {
        printBatchError(e.what());
        return false;
    }
}

void addResultsDb(OutputFile& file, RunResult& run, std::size_t, BatchProducts& products)
{
    if (file.failed || !file.writer)
        return;
    // The cast holds because beginResultsDb put a ResultsDb there.
    auto& db = *static_cast<ResultsDb*>(file.writer.get());
    try {
        db.addRun(runRecord(products.options.runFor(run.strategy, run.seed), run));
    } catch (const ResultsDbError& e) {
        printBatchError(e.what());
        file.failed = true;
    }
}

bool finishResultsDb(OutputFile& file, BatchProducts&)
{
    file.writer.reset();
    return !file.failed;
}
