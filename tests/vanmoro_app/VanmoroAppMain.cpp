/*
 * Runs the GUI tests between obtaining a display and stopping it.
 */
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "VirtualDisplay.h"

int main(int argc, char** argv)
{
    bool listing = false;
    // Scanned before InitGoogleTest, which removes its own flags from argv; listing runs no test,
    // so needs no display.
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (!listing && !VirtualDisplay::Ensure()) {
        std::fprintf(stderr, "No display: DISPLAY is unset and Xvfb did not start.\n");
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    VirtualDisplay::Stop();
    return status;
}
