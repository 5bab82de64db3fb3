// afmclean: cleans folders of AFM scans from the command line.
#include <iostream>
#include <unistd.h>

#include "afmclean/Batch.h"
#include "afmclean/ProcessSetup.h"

int main(int argc, char** argv)
{
    afmclean::setUpProcess();
    return afmclean::runBatch(argc, argv, std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
