#pragma once

#include <string>
#include <vector>

namespace cleaning {

// What a cleaning method removed from a height map, for the report line of
// each method: zero counts mean the step found nothing to do.
struct RemovalReport {
    std::string method;                               // short name, e.g. "median-rows", "destripe"
    bool valid = true;                                // false: the input was refused and left untouched
    int rowsAligned = 0;                              // rows whose offset (or line) was changed
    int rowSlopesFitted = 0;                          // rows whose slope along the row was also changed
    double rowOffsetRms = 0.0;                        // RMS of the removed row offsets, height units
    bool rowStageSkipped = false;                     // destripe: row offsets judged no larger than noise
    double rowOffsetShare = 0.0;                      // destripe: power share of the chosen row offsets the two halves agree on
    double rowSurfaceCoupling = 0.0;                  // destripe: share of the row steps' part that follows the surface taken off
    double rowShareKept = 1.0;                        // destripe: share of the row correction kept by the background guard
    bool driftOnly = false;                           // destripe: only a slow drift along the slow axis was removed
    int driftDegree = 0;                              // destripe: polynomial degree of that drift
    int bandingOctavesKept = 0;                       // destripe: octaves of the row means given back the source's banding
    bool rowLevelsDirect = false;                     // destripe: row levels from each row's background, not summed differences
    std::vector<double> humFrequencies;               // removed periodic lines, cycles per sample in scan order
    std::vector<double> humAmplitudes;                // their amplitudes, height units
    int scarsRepaired = 0;                            // runs along a row replaced from the rows above and below
    long long scarSamples = 0;                        // samples in those runs
    long long maskedSamples = 0;                      // samples left out of the row fits as tall features
    double planeA = 0.0, planeB = 0.0, planeC = 0.0;  // removed plane a + b*x + c*y (x, y centred)
};

}  // namespace cleaning
