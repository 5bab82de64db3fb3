#include "SoakSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

QuietStdout::QuietStdout()
{
    std::fflush(stdout);
    saved = dup(1);
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, 1);
    close(sink);
}

QuietStdout::~QuietStdout()
{
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--iterations=", 13) == 0)
            soakIterations = std::atoi(argv[i] + 13);
    return RUN_ALL_TESTS();
}
