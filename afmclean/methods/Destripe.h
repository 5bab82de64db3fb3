#pragma once

#include "afmclean/methods/CleanReport.h"
#include "afmclean/methods/HeightMap.h"

namespace afmclean {

// Settings of the destripe cleaning; the defaults are the benchmark's.
struct DestripeOptions {
    bool repairScars = true;     // runs along one row that depart from the rows on both sides
    bool removeHum = true;       // narrow lines of the scan-order spectrum (periodic in scan time)
    bool alignRows = true;       // row offsets, row tilts and slow drift along the slow axis
    int maxHumLines = 8;         // at most this many lines removed, the strongest first
    double humPeakRatio = 20;    // a harmonic's power over the median power around it (2nd to 4th)
    double humLineRatio = 1000;  // any other line's
    double scarThreshold = 5;    // a scar departs by this many robust deviations, at least
    int scarMinRun = 4;          // samples in a row, at least
    int driftDegree = 12;        // polynomial degree of a slow drift along the slow axis
};

// Removes, in this order: periodic disturbances in scan time (sharp,
// isolated peaks of the whole scan's spectrum that are no lattice of the
// surface, each fitted in frequency, amplitude and phase and subtracted as a
// sinusoid), scars (each run replaced by the cubic through the two rows above
// and the two below, raised to the row's level), row offsets and tilts
// (from the differences between neighbouring rows, tall features and steps
// left out, kept only where they stand out of the noise; a smooth profile is
// taken as drift and removed as a polynomial), then a best-fit plane.
// Any size; time close to linear in the samples. A map that is not valid is
// left as it is and reported invalid.
CleanReport destripe(HeightMap& map, const DestripeOptions& options = {});

}  // namespace afmclean
