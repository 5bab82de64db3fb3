/*
 * Writes the scan each soak test works on, and takes the round count from the command line before
 * the tests run.
 */
#include "SoakSupport.h"

#include <cstdlib>
#include <cstring>

#include "tools/SynthScan.h"

int soakIterations = 3;

void HostileSoak::SetUp()
{
    SynthScanOptions options;
    options.width = 128;
    options.height = 128;
    options.channels = 2;
    options.seed = 21;
    scan = scratch.file("soak.000");
    ASSERT_TRUE(writeSynthScan(scan, options));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // "--iterations=" is 13 characters long, so its number starts at argv[i] + 13; the last such
    // argument wins.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--iterations=", 13) == 0)
            soakIterations = std::atoi(argv[i] + 13);
    return RUN_ALL_TESTS();
}
