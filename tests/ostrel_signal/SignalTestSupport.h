#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/signal/Complex.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TraceCapture.h"

using namespace ostrel;

// Random samples: heights of a scan (integers, imaginary 0) or general complex
// values spread over many magnitudes, with exact zeros of both signs mixed in.
inline std::vector<Complex> randomSamples(unsigned n, unsigned seed, bool heightsOnly)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> height(-32768, 32767);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<Complex> x(n);
    for (unsigned i = 0; i < n; ++i) {
        if (heightsOnly)
            x[i] = Complex(height(rng), 0.0);
        else
            x[i] = Complex(std::ldexp(mantissa(rng), exponent(rng)), std::ldexp(mantissa(rng), exponent(rng)));
    }
    if (!heightsOnly && n >= 4) {
        x[1] = Complex(-0.0, 0.0);
        x[n - 2] = Complex(0.0, -0.0);
    }
    return x;
}

// Index of the first sample whose bits differ, or -1.
inline long long firstBitDifference(const Complex* a, const Complex* b, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (std::memcmp(&a[i].re, &b[i].re, sizeof(double)) != 0 || std::memcmp(&a[i].im, &b[i].im, sizeof(double)) != 0)
            return i;
    return -1;
}

// A small AFM file on disk with the given heights, removed afterwards.
class AfmFile {
public:
    AfmFile(int width, int height, const std::vector<short>& heights)
    {
        char pattern[] = "/tmp/ostrel-signal-XXXXXX";
        int fd = mkstemp(pattern);
        path = pattern;
        std::string header = "\\*File list\r\n\\Data offset: 512\r\n\\Valid data len X: " + std::to_string(width) +
                             "\r\n\\Valid data len Y: " + std::to_string(height) + "\r\n\\*File list end\r\n\x1a";
        header.resize(512, '\0');
        std::string bytes = header;
        for (short v : heights) {
            auto u = static_cast<std::uint16_t>(v);
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        if (fd >= 0) {
            ssize_t written = write(fd, bytes.data(), bytes.size());
            (void)written;
            close(fd);
        }
    }
    ~AfmFile() { unlink(path.c_str()); }
    std::string path;
};
