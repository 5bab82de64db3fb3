#pragma once

#include <cstddef>
#include <vector>

namespace cleaning {

// Median of the values (which it may reorder); 0 for none. For an even count,
// the mean of the two middle values. The value of an exact selection, however
// it is found; where both zeros are middle values, either may be returned
// (they compare equal). Values that are not numbers (NaN) have no rank: with
// any among them the result is what std::nth_element makes of them.
double medianInPlace(std::vector<double>& values);

// Median absolute deviation from the median, scaled by 1.4826 so that it
// estimates the standard deviation of normal values. It may reorder the
// values or replace them by their distances from the median.
double robustSigmaInPlace(std::vector<double>& values);

// A deviation of a whole scan's samples is taken over about this many of
// them (all of a smaller scan's): its own error is then near half a percent.
constexpr std::size_t SPREAD_SAMPLES = std::size_t(1) << 18;
// ... and over at least this many places (rows, say), so that one odd row of
// a very wide scan (a scar, a tip change) does not set it.
constexpr int SPREAD_LEAST_PLACES = 32;

// Which of the places first .. first + count - 1 (rows, say, of `each`
// samples) a deviation over all their samples is taken over: about
// SPREAD_SAMPLES samples but no fewer than SPREAD_LEAST_PLACES places, one
// place from each of as many equal stretches, at a place drawn afresh in
// each (the same places on every call), so that no period of the scan falls
// in step with them; all of them, in order, where there are no more than
// that.
std::vector<int> spreadPicks(int first, int count, std::size_t each);

// medianInPlace of a copy of the count values from `values`, bit for bit,
// leaving them as they are (above a few hundred values no copy is made).
double medianOf(const double* values, std::size_t count);

// medianOf of the count values from `values`, each less `shift` (v - shift),
// bit for bit, without making them.
double medianLess(const double* values, std::size_t count, double shift);

// robustSigmaInPlace for values whose median is known (their medianOf), left
// as they are: one selection, of the distances |v - median| in the values'
// order (which matters only where some are not numbers).
double robustSigmaAbout(const double* values, std::size_t count, double median);

}  // namespace cleaning
