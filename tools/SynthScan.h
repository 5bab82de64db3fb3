#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Synthetic AFM scans for the sample data and for tests: a header block laid
// out like a real instrument's (CR LF lines, sections, many keys, the three
// key lines in order, 0x1A then NUL padding up to the data offset), then the
// heights of a tilted, slightly bowed surface with grains, slow drift from
// line to line, periodic stripes and noise, and optionally further channels.
struct SynthScanOptions {
    int width = 256;          // X: samples per line
    int height = 256;         // Y: lines
    std::uint32_t seed = 1;   // same seed, same file
    int channels = 1;         // 1: height only; 2: height then amplitude; ...
    int dataOffset = 0;       // 0: chosen like the instrument does (40960)
    double stripeAmplitude = 600.0;  // height units of the periodic stripes
};

// The heights of the first image, row after row.
std::vector<std::int16_t> synthHeights(const SynthScanOptions& options);

// The whole file, byte for byte.
std::vector<unsigned char> makeSynthScan(const SynthScanOptions& options);

// Writes makeSynthScan(options) to path; true on success.
bool writeSynthScan(const std::string& path, const SynthScanOptions& options);

// A plain grey PNM picture ("P2", maximum 255) of a striped surface.
std::string makeSynthPnm(int width, int height, std::uint32_t seed);
