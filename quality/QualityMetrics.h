#pragma once

#include <utility>
#include <vector>

#include "cleaning/HeightMap.h"
#include "cleaning/RowProfile.h"

namespace quality {

// Measures of how well a cleaned scan matches a known surface. Every measure
// first removes a best-fit plane from each map it compares, so that a tilt or
// an offset, which no method is asked to keep, does not count.

// RMS of (a - b) after a plane was removed from each; -1 when the sizes differ
// or a map is not valid.
double rmsDifference(const cleaning::HeightMap& a, const cleaning::HeightMap& b);

// RMS(cleaned - truth) / RMS(scan - truth): 1 when nothing was gained, above 1
// when the cleaning did harm, 0 for a perfect result. When the scan already
// equals the truth, 0 if the cleaned one does too and infinity otherwise; -1
// for maps of different sizes.
double residualFraction(const cleaning::HeightMap& scan, const cleaning::HeightMap& cleaned, const cleaning::HeightMap& truth);

// Sum of cleaning::rowProfilePower (the row means' spectrum) from fromCycles up.
double rowBandingPower(const cleaning::HeightMap& map, int fromCycles);

// Banding added by a cleaning: the row-mean profiles' power summed in octaves
// [2^k, 2^(k+1)) cycles from 2 cycles up, and the largest ratio cleaned / source
// over those octaves. Above 1, some band of horizontal banding got stronger.
double bandingGain(const cleaning::HeightMap& source, const cleaning::HeightMap& cleaned);

// The spread (standard deviation) of the means of 32 x 32 blocks after a
// plane is removed (cleaning::levelledBlockMeans): low-order 2-D content.
double blockSpread(const cleaning::HeightMap& map);

// New background added by a cleaning: blockSpread(cleaned) / blockSpread(source);
// above 1, the cleaning added low-order content. 1 when neither has any; -1
// for maps of different sizes.
double backgroundGain(const cleaning::HeightMap& source, const cleaning::HeightMap& cleaned);

// A round feature at (x, y) (column, row) whose top lies within `top` samples of
// its centre and whose foot lies between `footInner` and `footOuter`.
struct GrainSite {
    double x = 0, y = 0, top = 1, footInner = 2, footOuter = 3;
};

// Median over the grains of (mean over the top disc - mean over the foot
// ring), after a plane was removed; 0 when no grain has samples in both.
// Each grain's height is linear in the map, so that white noise, which no
// method is asked to remove, adds no bias: a median of the foot would, where
// the ring is skewed (a grain's own flank falling off across it, a
// neighbour's covering part of it), move with the noise's spread alone.
double medianGrainHeight(const cleaning::HeightMap& map, const std::vector<GrainSite>& grains);

// A plane wave of a lattice, cycles per sample along the rows (x) and down
// the columns (y).
struct LatticeWave {
    double x = 0, y = 0;
};

// The mean over the waves of each one's amplitude in the map, after a plane
// was removed: |sum z(i, j) e^(-2 pi i (x j + y i))| 2 / samples. A lattice's
// features are as tall as its waves; like the grains' measure it is linear
// in the map (the truth's amplitude plus that of the error), so noise adds
// no bias. 0 for no waves or a map that is not valid.
double latticeAmplitude(const cleaning::HeightMap& map, const std::vector<LatticeWave>& waves);

// Median step height between terraces: `terrace` gives each sample's terrace
// number and `side` marks samples just above the terrace's lower edge (1) and
// just below its upper edge (2), 0 elsewhere. Step t is the median of terrace
// t's side-1 samples minus the median of terrace t-1's side-2 samples; the
// result is the median over the steps that have both, 0 when none has.
double medianStepHeight(const cleaning::HeightMap& map, const std::vector<int>& terrace, const std::vector<unsigned char>& side);

}  // namespace quality
