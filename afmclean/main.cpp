// afmclean: cleans folders of AFM scans from the command line.
#include <iostream>
#include <unistd.h>

#include <string>

#include "afmclean/Batch.h"
#include "afmclean/MergeRun.h"
#include "afmclean/ProcessSetup.h"

int main(int argc, char** argv)
{
    afmclean::setUpProcess();
    if (argc >= 2 && std::string(argv[1]) == "merge")
        return afmclean::runMerge(argc - 1, argv + 1, std::cout, std::cerr);
    return afmclean::runBatch(argc, argv, std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
