#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/BlockMeans.h"
#include "cleaning/HeightMap.h"
#include "cleaning/PlaneFit.h"
#include "cleaning/RowProfile.h"
#include "cleaning/destripe/BandingGuard.h"

using cleaning::HeightMap;

namespace {

// Heights with a plane, a row profile and noise of no simple pattern.
HeightMap rough(int width, int height, std::uint32_t seed)
{
    HeightMap map(width, height);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            seed = seed * 1664525u + 1013904223u;
            map.at(i, j) = 3.1 * j - 1.7 * i + 40 * std::sin(0.37 * i) + (seed >> 8) / 65536.0;
        }
    return map;
}

HeightMap difference(const HeightMap& a, const HeightMap& b)
{
    HeightMap d(a.width, a.height);
    std::transform(a.samples.begin(), a.samples.end(), b.samples.begin(), d.samples.begin(), std::minus<double>());
    return d;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The block means as a loop over each block in turn computes them, the plane
// taken off each sample.
std::vector<double> blockByBlock(const HeightMap& map, int block)
{
    const cleaning::Plane plane = cleaning::fitPlane(map);
    const double cx = 0.5 * (map.width - 1), cy = 0.5 * (map.height - 1);
    std::vector<double> means;
    for (int i0 = 0; i0 + block <= map.height; i0 += block)
        for (int j0 = 0; j0 + block <= map.width; j0 += block) {
            double sum = 0;
            for (int i = i0; i < i0 + block; ++i)
                for (int j = j0; j < j0 + block; ++j)
                    sum += map.at(i, j) - ((plane.a + plane.c * (i - cy)) + plane.b * (j - cx));
            means.push_back(sum / (static_cast<double>(block) * block));
        }
    if (means.empty())
        return means;
    const double mean = std::accumulate(means.begin(), means.end(), 0.0) / static_cast<double>(means.size());
    std::transform(means.begin(), means.end(), means.begin(), [mean](double m) { return m - mean; });
    return means;
}

}  // namespace

// The guards take the plane and block means of a change from the two maps
// row by row, and the block means row by row across all blocks of a band: the
// numbers must be those of the change kept as a map, each block summed in
// turn, bit for bit, at every shape (square, not square, not whole blocks, a single row or
// column, fewer rows than a block).
TEST(Guards, PlaneAndBlockMeansOfADifferenceAreThoseOfTheDifferenceKept)
{
    const int shapes[][2] = {{64, 64}, {96, 70}, {33, 65}, {128, 1}, {1, 40}, {40, 20}, {2, 2}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape[0] << " x " << shape[1]);
        const HeightMap a = rough(shape[0], shape[1], 7), b = rough(shape[0], shape[1], 99);
        const HeightMap kept = difference(a, b);
        const cleaning::Plane p = cleaning::fitPlane(kept), q = cleaning::fitPlaneOfDifference(a, b);
        EXPECT_TRUE(sameBits(p.a, q.a) && sameBits(p.b, q.b) && sameBits(p.c, q.c));
        for (int block : {32, 7}) {
            const std::vector<double> m = cleaning::levelledBlockMeans(kept, block),
                                      n = cleaning::levelledBlockMeansOfDifference(a, b, block),
                                      o = blockByBlock(kept, block);
            ASSERT_EQ(m.size(), o.size());
            ASSERT_EQ(n.size(), o.size());
            for (std::size_t k = 0; k < o.size(); ++k) {
                EXPECT_TRUE(sameBits(m[k], o[k])) << "block " << block << ", mean " << k;
                EXPECT_TRUE(sameBits(n[k], o[k])) << "block " << block << ", mean " << k;
            }
        }
    }
    // Maps of different sizes have no difference to fit.
    const HeightMap a = rough(64, 64, 1), b = rough(64, 63, 1);
    const cleaning::Plane none = cleaning::fitPlaneOfDifference(a, b);
    EXPECT_EQ(none.a, 0.0);
    EXPECT_EQ(none.b, 0.0);
    EXPECT_EQ(none.c, 0.0);
    EXPECT_TRUE(cleaning::levelledBlockMeansOfDifference(a, b).empty());
}

// Destripe removes the plane the banding guard's last round fitted: it must
// be the map's own best-fit plane whenever that round held nothing back, and
// be given only then.
TEST(Guards, BandingGuardGivesTheMapsPlaneOnlyWhenItLeavesTheMapAlone)
{
    const HeightMap source = rough(64, 96, 3);
    const std::vector<double> sourceMeans = cleaning::levelledRowMeans(source);

    HeightMap same = source;
    std::optional<cleaning::Plane> plane;
    EXPECT_EQ(cleaning::keepBandingDown(sourceMeans, same, &plane), 0);
    ASSERT_TRUE(plane.has_value());
    const cleaning::Plane fitted = cleaning::fitPlane(same);
    EXPECT_TRUE(sameBits(plane->a, fitted.a) && sameBits(plane->b, fitted.b) && sameBits(plane->c, fitted.c));
    EXPECT_EQ(same.samples, source.samples);

    // Rows shifted by a wave at 20 cycles: banding the guard takes back.
    HeightMap banded = source;
    for (int i = 0; i < banded.height; ++i)
        for (int j = 0; j < banded.width; ++j)
            banded.at(i, j) += 500 * std::cos(2 * 3.14159265358979323846 * 20 * i / banded.height);
    EXPECT_GT(cleaning::keepBandingDown(sourceMeans, banded, &plane), 0);
    EXPECT_FALSE(plane.has_value());
}
