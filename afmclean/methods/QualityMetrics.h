#pragma once

#include <utility>
#include <vector>

#include "afmclean/methods/HeightMap.h"

namespace afmclean {

// Measures of how well a cleaned scan matches a known surface. Every measure
// first removes a best-fit plane from each map it compares, so that a tilt or
// an offset, which no method is asked to keep, does not count.

// RMS of (a - b) after a plane was removed from each; -1 when the sizes differ
// or a map is not valid.
double rmsDifference(const HeightMap& a, const HeightMap& b);

// RMS(cleaned - truth) / RMS(scan - truth): 1 when nothing was gained, above 1
// when the cleaning did harm, 0 for a perfect result. When the scan already
// equals the truth, 0 if the cleaned one does too and infinity otherwise; -1
// for maps of different sizes.
double residualFraction(const HeightMap& scan, const HeightMap& cleaned, const HeightMap& truth);

// The power of the row-mean profile (one mean per row, after a plane was
// removed) at f = 0 .. height / 2 cycles over the height of the map: what is
// constant along the rows and changes from row to row, i.e. horizontal
// banding. Entry f is |sum_i m_i e^(-2 pi i f i / height)|^2 / height; any height.
std::vector<double> rowProfilePower(const HeightMap& map);

// Sum of rowProfilePower from fromCycles up.
double rowBandingPower(const HeightMap& map, int fromCycles);

// The octaves [low, high) of frequencies 2 .. height / 2 over which banding is
// compared: [2, 4), [4, 8), ..., the top one up to height / 2 inclusive.
std::vector<std::pair<std::size_t, std::size_t>> bandingOctaves(int height);

// Banding added by a cleaning: the row-mean profiles' power summed in octaves
// [2^k, 2^(k+1)) cycles from 2 cycles up, and the largest ratio cleaned / source
// over those octaves. Above 1, some band of horizontal banding got stronger.
double bandingGain(const HeightMap& source, const HeightMap& cleaned);

// A round feature at (x, y) (column, row) whose top lies within `top` samples of
// its centre and whose foot lies between `footInner` and `footOuter`.
struct GrainSite {
    double x = 0, y = 0, top = 1, footInner = 2, footOuter = 3;
};

// Median over the grains of (mean over the top disc - median over the foot
// ring), after a plane was removed; 0 when no grain has samples in both.
double medianGrainHeight(const HeightMap& map, const std::vector<GrainSite>& grains);

// Median step height between terraces: `terrace` gives each sample's terrace
// number and `side` marks samples just above the terrace's lower edge (1) and
// just below its upper edge (2), 0 elsewhere. Step t is the median of terrace
// t's side-1 samples minus the median of terrace t-1's side-2 samples; the
// result is the median over the steps that have both, 0 when none has.
double medianStepHeight(const HeightMap& map, const std::vector<int>& terrace, const std::vector<unsigned char>& side);

}  // namespace afmclean
