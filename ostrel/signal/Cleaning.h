#pragma once

#include "ostrel/signal/Signal1D.h"

namespace ostrel {

// The cleaning chains of the "Auto :" and "Manual :" commands, each written
// once here for the window, the tests, the benchmarks and any batch program.
// Each writes the same progress lines as the command, in the same order; the
// window adds its own around them. When the memory of a copy or of a
// transform cannot be had, a chain gives no result (null, or false for the
// steps in place, whose samples are then as they were).

// The edge of the strong low-frequency content and the rest of the spectrum.
struct NoiseBand {
    unsigned lo = 0;  // LO: the detected edge
    unsigned hi = 0;  // HI: sample count - LO
};

// A band width as typed (any number), truncated toward zero to whole samples
// and held at the ends of int (a band that wide covers every signal anyway).
int bandSamples(double typed);

// "Auto": a new copy of source, transformed forward, LO detected up to
// searchWidth (the image width) with tolerancePercent / 100 as the tolerance,
// LO/2 + 1 bins cut at the bottom and LO/2 at the top, transformed back.
// band gets LO and HI. The caller owns the result; null without memory.
Signal1D* cleanAuto(const Signal1D& source, unsigned searchWidth, double tolerancePercent, NoiseBand& band);

// "LO Cut" and "HI Cut" of the "Auto :" group: a new copy of source,
// transformed forward, cut with the band width as typed, transformed back.
Signal1D* cleanAutoLowCut(const Signal1D& source, double bandWidth);
Signal1D* cleanAutoHighCut(const Signal1D& source, double bandWidth);

// The "Manual :" steps, in place: "FFT", "FFTR", "LO Cut", "HI Cut".
bool manualForward(Signal1D& signal);
bool manualInverse(Signal1D& signal);
void manualLowCut(Signal1D& signal, double bandWidth);
void manualHighCut(Signal1D& signal, double bandWidth);

}  // namespace ostrel
