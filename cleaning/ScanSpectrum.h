#pragma once

#include <vector>

#include "cleaning/HeightMap.h"
#include "cleaning/PlaneFit.h"

namespace cleaning {

// The power spectrum of a scan taken as one signal in scan order, for finding
// narrow lines in it. Any length: the samples are weighted by a Hann window
// and padded with zeros to the next power of two, which the transform needs.
// Entry k stands for k / paddedLength() cycles per sample, k = 0 .. paddedLength() / 2.
class ScanSpectrum {
public:
    explicit ScanSpectrum(const std::vector<double>& samples);
    // The spectrum of the map less the plane, as subtractPlane leaves it (the
    // same bits), without a copy of the map.
    ScanSpectrum(const HeightMap& map, const Plane& plane);

    bool valid() const { return !power_.empty(); }
    std::size_t paddedLength() const { return padded_; }
    const std::vector<double>& power() const { return power_; }

private:
    std::size_t padded_ = 0;
    std::vector<double> power_;
};

}  // namespace cleaning
