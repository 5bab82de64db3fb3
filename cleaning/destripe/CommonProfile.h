#pragma once

#include <vector>

namespace cleaning {

// The part of a row profile (one value per row) that two independent halves
// of the scan agree on. full is the profile measured on all columns; a and b
// on two disjoint sets of columns. An artefact of the rows (an offset, a
// drift, a tilt) is the same in a and b; the surface's own row profile and
// the noise differ between them. In bands of half an octave of frequency down
// the rows, the share of full taken is the least-squares estimate of the
// common part: with X the cross power of a and b and Pa, Pb their powers,
// 4 X / (2 X + Pa + Pb), held within 0..1 (so a band where the halves do
// not agree is left, one where they agree fully is taken whole, and anything
// between in part). What the halves' unshared parts would agree by chance
// (margin times its standard deviation, which falls with the bins of the
// band) is taken off their agreement first. Bands from half the height over
// `slowest` rows per cycle up are not taken (2: none left out). Between the
// bands' centres the agreement and the powers (per bin) are interpolated and
// each bin's share is taken from them, so that a band weighs in by its power.
// The polynomial part of degree `keep` (0: the mean, 1: a straight line) is
// left out of every profile first and out of the result: the plane fit takes
// it. *share, when given, is the power share of full that was taken.
std::vector<double> commonPart(const std::vector<double>& full, const std::vector<double>& a,
                               const std::vector<double>& b, int keep, double margin, double slowest,
                               double* share = nullptr);

}  // namespace cleaning
