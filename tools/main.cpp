// verdano-batch: the simulation without a window, for repeatable runs,
// coverage figures over many seeds and pictures of the result.

#include "tools/batchmain.h"

int main(int argc, char** argv)
{
    return batchMain(argc, argv);
}
