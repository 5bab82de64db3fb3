#pragma once

#include <string>

#include "cleaning/HeightMap.h"

// The real instrument scans the benchmarks read (scan-01.000 .. scan-07.000
// in a samples folder; never copied into the repository).
constexpr int REAL_SCANS = 7;

// The name of real scan k (1 .. REAL_SCANS).
std::string realScanName(int k);

// The heights of the first image of an AFM file, row after row; an empty map
// when it cannot be read.
cleaning::HeightMap readScanHeights(const std::string& path);
