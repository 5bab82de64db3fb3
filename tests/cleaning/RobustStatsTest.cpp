// The robust statistics destripe's stages are built on, against a full sort:
// medians and robust deviations take a quickselect of their own below a few
// hundred values and a bracketed path above, which must give the very value
// of the plain selection, whatever the values look like (ties of whole
// counts, one value nearly everywhere, outliers, values in order or
// repeating with a period that a sample could fall in step with), at every
// count, odd or even, around the point where the paths change.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/RobustStats.h"

using namespace cleaning;

namespace {

double sortedMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// A small generator of its own, so that the values are the same everywhere.
struct Noise {
    std::uint64_t state;
    double uniform()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
    double normal() { return std::sqrt(-2.0 * std::log(1.0 - uniform())) * std::cos(6.283185307179586 * uniform()); }
};

struct Shape {
    const char* name;
    std::function<double(std::size_t, Noise&)> value;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list{
        {"normal", [](std::size_t, Noise& r) { return 3.0 * r.normal(); }},
        {"whole counts", [](std::size_t, Noise& r) { return std::round(4.0 * r.normal()); }},
        {"one value nearly everywhere", [](std::size_t, Noise& r) { return r.uniform() < 0.9 ? 7.0 : std::round(r.normal()); }},
        {"two values", [](std::size_t k, Noise&) { return k % 3 == 0 ? -1.0 : 2.0; }},
        {"outliers", [](std::size_t, Noise& r) { return r.uniform() < 0.15 ? 1e4 * r.normal() : r.normal(); }},
        {"ascending", [](std::size_t k, Noise&) { return static_cast<double>(k); }},
        {"descending steps", [](std::size_t k, Noise&) { return -static_cast<double>(k / 100); }},
        {"period of 128", [](std::size_t k, Noise&) { return k % 128 < 64 ? 0.25 * (k % 128) : -100.0 - (k % 128); }},
        {"period of 2048", [](std::size_t k, Noise&) { return std::sin(6.283185307179586 * (k % 2048) / 2048.0); }},
        {"one sample off", [](std::size_t k, Noise&) { return k == 12345 ? 5.0 : 0.0; }},
        {"constant", [](std::size_t, Noise&) { return -2.5; }},
        {"descending", [](std::size_t k, Noise&) { return 1e3 - 0.5 * static_cast<double>(k); }},
        {"up and down", [](std::size_t k, Noise&) { return static_cast<double>(k % 1000 < 500 ? k % 1000 : 1000 - k % 1000); }},
        {"row differences", [](std::size_t, Noise& r) { return std::round(3 * r.normal()) - std::round(3 * r.normal()); }},
        {"infinities", [](std::size_t k, Noise& r) { return k % 5 == 0 ? HUGE_VAL : k % 7 == 0 ? -HUGE_VAL : r.normal(); }},
    };
    return list;
}

const std::size_t counts[] = {1, 2, 3, 4, 5, 16, 17, 33, 299, 300, 301, 302, 513, 1024, 2047, 4096, 16383, 16384, 16385, 70001, 262144};

TEST(RobustStats, MedianIsTheSortedMiddle)
{
    for (const Shape& shape : shapes())
        for (std::size_t n : counts) {
            Noise noise{n};
            std::vector<double> v(n);
            for (std::size_t k = 0; k < n; ++k)
                v[k] = shape.value(k, noise);
            const double expected = sortedMedian(v);
            EXPECT_EQ(medianOf(v.data(), n), expected) << shape.name << ", " << n << " values, left as they are";
            std::vector<double> work = v;
            EXPECT_EQ(medianInPlace(work), expected) << shape.name << ", " << n << " values";
            std::sort(work.begin(), work.end());
            std::sort(v.begin(), v.end());
            EXPECT_EQ(work, v) << shape.name << ": the values are only reordered";
        }
}

TEST(RobustStats, RobustSigmaIsTheScaledMedianDeviation)
{
    for (const Shape& shape : shapes())
        for (std::size_t n : {1u, 2u, 101u, 300u, 301u, 512u, 2049u, 40000u, 40001u}) {
            Noise noise{3 * n};
            std::vector<double> v(n);
            for (std::size_t k = 0; k < n; ++k)
                v[k] = shape.value(k, noise);
            const double centre = sortedMedian(v);
            std::vector<double> deviation(n);
            for (std::size_t k = 0; k < n; ++k)
                deviation[k] = std::fabs(v[k] - centre);
            const double about = robustSigmaAbout(v.data(), n, centre);
            const double sigma = robustSigmaInPlace(v), expected = 1.4826 * sortedMedian(deviation);
            // Where the middle is infinite, so is a distance from it, and inf - inf is no number.
            for (double found : {sigma, about})
                EXPECT_TRUE(found == expected || (std::isnan(found) && std::isnan(expected)))
                    << shape.name << ", " << n << ": " << found << " against " << expected;
        }
}

// The plain selection over the values as given: the value of the middle rank
// by std::nth_element, with the largest of those placed before it for an
// even count. Where values are not ordered (NaN) no rank is defined; the
// statistics give what this selection makes of them, bit for bit.
double selectedMedian(std::vector<double>& v)
{
    const std::size_t n = v.size();
    auto middle = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(v.begin(), middle, v.end());
    return n % 2 == 1 ? *middle : 0.5 * (*std::max_element(v.begin(), middle) + *middle);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RobustStats, ValuesThatAreNotNumbersGiveWhatThePlainSelectionGives)
{
    for (std::size_t n : {7u, 300u, 301u, 2048u, 20000u})
        for (std::size_t every : {1u, 2u, 97u, 1000u}) {
            Noise noise{n + every};
            std::vector<double> v(n);
            for (std::size_t k = 0; k < n; ++k)
                v[k] = k % every == every / 2 ? std::nan("") : noise.normal();  // no ties: a rank missed shows
            std::vector<double> plain = v, work = v;
            const double median = selectedMedian(plain);
            EXPECT_TRUE(sameBits(medianInPlace(work), median)) << n << " values, every " << every;
            EXPECT_TRUE(sameBits(medianOf(v.data(), n), median)) << n << " values left as they are, every " << every;
            plain = v;
            work = v;
            const double centre = selectedMedian(plain);
            for (double& x : plain)
                x = std::fabs(x - centre);
            EXPECT_TRUE(sameBits(robustSigmaInPlace(work), 1.4826 * selectedMedian(plain))) << n << ", every " << every;
            // About a given median, the distances are taken in the values' own order.
            for (std::size_t k = 0; k < n; ++k)
                plain[k] = std::fabs(v[k] - centre);
            EXPECT_TRUE(sameBits(robustSigmaAbout(v.data(), n, centre), 1.4826 * selectedMedian(plain)))
                << n << " about its median, every " << every;
        }
}

// The median of values less a constant is that of the values it would make,
// bit for bit: also where the subtraction rounds neighbours into ties (a
// shift far larger than the values), and where some are not numbers.
TEST(RobustStats, MedianLessIsTheMedianOfTheShiftedValues)
{
    for (const Shape& shape : shapes())
        for (std::size_t n : {1u, 2u, 299u, 300u, 513u, 2048u, 2049u, 40001u})
            for (double shift : {0.0, -3.25, 1e17}) {
                Noise noise{n + 5};
                std::vector<double> v(n), shifted(n);
                for (std::size_t k = 0; k < n; ++k) {
                    v[k] = n > 2 && k % 97 == 3 && shift < 0 ? std::nan("") : shape.value(k, noise);
                    shifted[k] = v[k] - shift;
                }
                const std::vector<double> before = v;
                EXPECT_TRUE(sameBits(medianLess(v.data(), n, shift), medianInPlace(shifted)))
                    << shape.name << ", " << n << " values less " << shift;
                EXPECT_TRUE(std::memcmp(v.data(), before.data(), n * sizeof(double)) == 0) << shape.name << ": left as they are";
            }
}

TEST(RobustStats, FewValues)
{
    std::vector<double> none;
    EXPECT_EQ(medianInPlace(none), 0.0);
    EXPECT_EQ(robustSigmaInPlace(none), 0.0);
    EXPECT_EQ(medianOf(none.data(), 0), 0.0);
    EXPECT_EQ(robustSigmaAbout(none.data(), 0, 1.0), 0.0);
    std::vector<double> one{4.5}, two{1, 4}, three{9, -1, 2};
    EXPECT_EQ(medianInPlace(one), 4.5);
    EXPECT_EQ(medianInPlace(two), 2.5);
    EXPECT_EQ(medianInPlace(three), 2.0);
}

// Places for a deviation of a whole scan: all of a small one; of a large one
// one from each equal stretch (none left out for long, none twice, none
// outside), holding about as many samples as asked for, but never fewer than
// the least number of places (rows far wider than the samples asked for).
TEST(RobustStats, SpreadPicksCoverTheScanEvenly)
{
    struct Case {
        int first, count;
        std::size_t each;
    };
    for (const Case& c : {Case{0, 512, 512}, Case{1, 511, 512}, Case{0, 2048, 2048}, Case{1, 2047, 2048},
                          Case{0, 100000, 1}, Case{5, 1000000, 1}, Case{3, 7, 1}, Case{0, 400, 100000},
                          Case{2, 100, std::size_t(1) << 18}, Case{0, 20, 300000}}) {
        const std::vector<int> picks = spreadPicks(c.first, c.count, c.each);
        const std::size_t all = static_cast<std::size_t>(c.count) * c.each;
        if (all <= SPREAD_SAMPLES || c.count <= SPREAD_LEAST_PLACES) {
            ASSERT_EQ(picks.size(), static_cast<std::size_t>(c.count)) << c.count << " of " << c.each;
            for (int k = 0; k < c.count; ++k)
                EXPECT_EQ(picks[k], c.first + k);
            continue;
        }
        if (picks.size() > static_cast<std::size_t>(SPREAD_LEAST_PLACES)) {
            ASSERT_GE(picks.size() * c.each, SPREAD_SAMPLES) << c.count << " of " << c.each;
            EXPECT_LT((picks.size() - 1) * c.each, SPREAD_SAMPLES) << c.count << " of " << c.each;
        } else {
            ASSERT_EQ(picks.size(), static_cast<std::size_t>(SPREAD_LEAST_PLACES)) << c.count << " of " << c.each;
        }
        const double stretch = static_cast<double>(c.count) / static_cast<double>(picks.size());
        for (std::size_t k = 0; k < picks.size(); ++k) {
            EXPECT_GE(picks[k], c.first + static_cast<int>(std::floor(k * stretch))) << k;
            EXPECT_LT(picks[k], c.first + static_cast<int>(std::ceil((k + 1) * stretch))) << k;
        }
        std::vector<int> gaps;
        for (std::size_t k = 1; k < picks.size(); ++k)
            gaps.push_back(picks[k] - picks[k - 1]);
        // Drawn, not a fixed stride that a period of the scan could match.
        EXPECT_NE(*std::min_element(gaps.begin(), gaps.end()), *std::max_element(gaps.begin(), gaps.end()));
    }
}

}  // namespace
