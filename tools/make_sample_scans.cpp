// Writes a synthetic AFM scan, or a grey PNM picture, for the sample data and
// for experiments:
//   make_sample_scans OUTPUT WIDTH HEIGHT SEED [CHANNELS [DATA_OFFSET]]
//   make_sample_scans --pnm OUTPUT WIDTH HEIGHT SEED
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/SynthScan.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: make_sample_scans OUTPUT WIDTH HEIGHT SEED [CHANNELS [DATA_OFFSET]]\n"
                 "       make_sample_scans --pnm OUTPUT WIDTH HEIGHT SEED\n");
    return 2;
}

// A whole decimal number in [low, high], or false.
bool parseNumber(const char* text, long long low, long long high, long long* value)
{
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    *value = v;
    return true;
}

int writePnm(int argc, char** argv)
{
    long long width, height, seed;
    if (argc != 6 || !parseNumber(argv[3], 1, 1 << 16, &width) || !parseNumber(argv[4], 1, 1 << 16, &height) ||
        !parseNumber(argv[5], 0, 0xFFFFFFFFLL, &seed))
        return usage();
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << makeSynthPnm(int(width), int(height), std::uint32_t(seed));
    out.close();
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}

int writeScan(int argc, char** argv)
{
    // A data offset below what the header text needs is grown to whole 4 KB blocks.
    long long width, height, seed, channels = 1, dataOffset = 0;
    if (argc < 5 || argc > 7 || !parseNumber(argv[2], 1, 1 << 16, &width) ||
        !parseNumber(argv[3], 1, 1 << 16, &height) || !parseNumber(argv[4], 0, 0xFFFFFFFFLL, &seed) ||
        (argc >= 6 && !parseNumber(argv[5], 1, 16, &channels)) ||
        (argc == 7 && !parseNumber(argv[6], 1, 1 << 30, &dataOffset)))
        return usage();
    SynthScanOptions options;
    options.width = int(width);
    options.height = int(height);
    options.seed = std::uint32_t(seed);
    options.channels = int(channels);
    options.dataOffset = int(dataOffset);
    if (!writeSynthScan(argv[1], options)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--pnm") == 0)
        return writePnm(argc, argv);
    return writeScan(argc, argv);
}
