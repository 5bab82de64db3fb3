#pragma once

#include <string>

#include <gtest/gtest.h>

#include "DamagedFiles.h"

// A thousand loads, cleanings and saves of the same scan in one program's
// logic. Run under LeakSanitizer (the sanitizer build), a leak anywhere on the
// way fails the binary at exit; every round must also give the same result.
// The round count is the argument --iterations=N (a few in the plain build).
extern int soakIterations;

// A 128 x 128 synthetic scan with a second (amplitude) image, written afresh for each test.
class HostileSoak : public ::testing::Test {
protected:
    void SetUp() override;
    ScratchDir scratch;
    std::string scan;
};
