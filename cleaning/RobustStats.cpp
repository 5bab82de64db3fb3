#include "cleaning/RobustStats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cleaning {

namespace {

// From this many values on, the middle ones are first bracketed by a sample.
constexpr std::size_t BRACKETED = 1 << 14;

// The values of ranks lower and upper (0-based, lower <= upper, upper - lower
// at most 1) of many values, without reordering them: a spread sample of them
// gives two values that hold those ranks between them with near certainty (its
// ranks around the wanted ones, six standard deviations of a sample rank
// apart); one pass counts the values below the bracket and gathers those in
// it, and only those few are put in order. The ranks are the values' own, so
// the result is what a selection over all of them gives, bit for bit. False
// when the bracket missed (a sample that is not spread like the whole, or
// values that are not ordered, such as NaN): then nothing is known.
bool bracketedRanks(const std::vector<double>& values, std::size_t lower, std::size_t upper, double* low,
                    double* high)
{
    const std::size_t n = values.size();
    const std::size_t sampleSize = static_cast<std::size_t>(std::sqrt(static_cast<double>(n)) * 16.0);
    const std::size_t stride = n / sampleSize;
    std::vector<double> sample(sampleSize);
    // One value from each stretch of `stride`, at a place that changes from
    // stretch to stretch (a stride could match a period of the scan).
    std::uint32_t mix = 2463534242u;
    for (std::size_t k = 0; k < sampleSize; ++k) {
        mix ^= mix << 13;
        mix ^= mix >> 17;
        mix ^= mix << 5;
        sample[k] = values[k * stride + mix % stride];
    }
    const double margin = 3.0 * std::sqrt(static_cast<double>(sampleSize));
    const double scale = static_cast<double>(sampleSize) / static_cast<double>(n);
    const double from = std::floor(static_cast<double>(lower) * scale - margin);
    const double to = std::ceil(static_cast<double>(upper) * scale + margin);
    if (from < 0 || to >= static_cast<double>(sampleSize))
        return false;
    auto a = sample.begin() + static_cast<std::ptrdiff_t>(from), b = sample.begin() + static_cast<std::ptrdiff_t>(to);
    std::nth_element(sample.begin(), a, sample.end());
    const double bottom = *a;
    std::nth_element(a, b, sample.end());
    const double top = *b;
    // The values strictly between, written without a branch: the index stays
    // at the last place once the room is full (the count says so). Values
    // equal to either end are only counted: whole counts give many ties.
    const std::size_t room = 2 * static_cast<std::size_t>((to - from) / scale) + 64;
    std::vector<double> inside(room + 1);
    std::size_t below = 0, atBottom = 0, atTop = 0, above = 0, count = 0;
    for (const double v : values) {
        inside[std::min(count, room)] = v;
        below += v < bottom;
        atBottom += v == bottom;
        atTop += v == top;
        above += v > top;
        count += (v > bottom) & (v < top);
    }
    if (bottom == top)
        atTop = 0;
    if (count > room || below + atBottom + count + atTop + above != n)
        return false;
    inside.resize(count);
    // Ranks [0, below) lie below the bracket, then come the values equal to its
    // bottom, those inside, those equal to its top, and the rest above.
    const std::size_t firstInside = below + atBottom, firstAtTop = firstInside + count, end = firstAtTop + atTop;
    if (lower < below || upper >= end)
        return false;
    auto valueOf = [&](std::size_t r) {
        if (r < firstInside)
            return bottom;
        if (r >= firstAtTop)
            return top;
        auto at = inside.begin() + static_cast<std::ptrdiff_t>(r - firstInside);
        std::nth_element(inside.begin(), at, inside.end());
        return *at;
    };
    *high = valueOf(upper);
    if (lower == upper)
        *low = *high;
    else if (lower >= firstInside && upper < firstAtTop)  // the largest of those placed before the upper one
        *low = *std::max_element(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(upper - firstInside));
    else
        *low = valueOf(lower);
    return true;
}

}  // namespace

double medianInPlace(std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0;
    double low = 0, high = 0;
    if (n >= BRACKETED && bracketedRanks(values, n % 2 == 1 ? n / 2 : n / 2 - 1, n / 2, &low, &high))
        return n % 2 == 1 ? high : 0.5 * (low + high);
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    const double upper = *middle;
    if (n % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), middle);
    return 0.5 * (lower + upper);
}

double robustSigmaInPlace(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const double centre = medianInPlace(values);
    for (double& v : values)
        v = std::fabs(v - centre);
    return 1.4826 * medianInPlace(values);
}

}  // namespace cleaning
