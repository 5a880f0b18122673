#pragma once

// The whole of verdano-batch: reads the command line (argv[0] the program's
// name), runs, reports on standard output and standard error, and returns
// the exit status. A function of its own so that tests can run the program
// in a process whose memory they limit.
int batchMain(int argc, char** argv);
