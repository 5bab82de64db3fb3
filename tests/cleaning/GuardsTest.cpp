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
#include "cleaning/destripe/BackgroundGuard.h"
#include "cleaning/destripe/BandingGuard.h"
#include "cleaning/destripe/RowAlignment.h"
#include "cleaning/destripe/RowCorrection.h"
#include "tools/SynthScene.h"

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

// The least-squares plane as a loop over the samples in their order sums it
// (mask entries that are not zero left out).
cleaning::Plane planeSampleBySample(const HeightMap& map, const std::vector<unsigned char>& mask)
{
    const double cx = 0.5 * (map.width - 1), cy = 0.5 * (map.height - 1);
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0, sxz = 0, syz = 0;
    for (int i = 0; i < map.height; ++i)
        for (int j = 0; j < map.width; ++j) {
            if (!mask.empty() && mask[static_cast<std::size_t>(i) * map.width + j])
                continue;
            const double x = j - cx, y = i - cy, z = map.at(i, j);
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
            sz += z;
            sxz += x * z;
            syz += y * z;
        }
    const double det = n * (sxx * syy - sxy * sxy) - sx * (sx * syy - sxy * sy) + sy * (sx * sxy - sxx * sy);
    cleaning::Plane p;
    if (det == 0.0) {
        p.a = sz / n;
        p.b = sxx > 0 ? (sxz - sx * p.a) / sxx : 0.0;
        p.c = syy > 0 ? (syz - sy * p.a) / syy : 0.0;
        return p;
    }
    p.a = (sz * (sxx * syy - sxy * sxy) - sx * (sxz * syy - sxy * syz) + sy * (sxz * sxy - sxx * syz)) / det;
    p.b = (n * (sxz * syy - syz * sxy) - sz * (sx * syy - sxy * sy) + sy * (sx * syz - sxz * sy)) / det;
    p.c = (n * (sxx * syz - sxy * sxz) - sx * (sx * syz - sxz * sy) + sz * (sx * sxy - sxx * sy)) / det;
    return p;
}

bool samePlane(const cleaning::Plane& p, const cleaning::Plane& q)
{
    return sameBits(p.a, q.a) && sameBits(p.b, q.b) && sameBits(p.c, q.c);
}

}  // namespace

// The block means sum the blocks side by side, a sample of each in turn: the
// numbers must be those of each block summed in turn, bit for bit, at every
// shape (square, not square, not whole blocks, a single row or column, fewer
// rows than a block).
TEST(Guards, BlockMeansAreThoseOfEachBlockInTurn)
{
    const int shapes[][2] = {{64, 64}, {96, 70}, {33, 65}, {128, 1}, {1, 40}, {40, 20}, {2, 2}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape[0] << " x " << shape[1]);
        const HeightMap map = difference(rough(shape[0], shape[1], 7), rough(shape[0], shape[1], 99));
        for (int block : {32, 7}) {
            const std::vector<double> m = cleaning::levelledBlockMeans(map, block), o = blockByBlock(map, block);
            ASSERT_EQ(m.size(), o.size());
            for (std::size_t k = 0; k < o.size(); ++k)
                EXPECT_TRUE(sameBits(m[k], o[k])) << "block " << block << ", mean " << k;
        }
    }
}

// The plane fit sums the coordinates row by row (exact in any order) and the
// heights in the order of the samples; the row means sum several rows side by
// side, and the plane is taken off several samples at a time. Each must give
// the numbers of the plain loops bit for bit: every shape (not square, odd,
// a single row or column, two rows), with and without a mask (scattered
// samples, whole rows and a whole column left out).
TEST(Guards, PlaneRowMeansAndLevellingAreThoseOfLoopsOverTheSamples)
{
    const int shapes[][2] = {{64, 64}, {97, 70}, {33, 65}, {128, 1}, {1, 40}, {3, 2}, {5, 7}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape[0] << " x " << shape[1]);
        const int w = shape[0], h = shape[1];
        const HeightMap map = rough(w, h, 11);
        EXPECT_TRUE(samePlane(cleaning::fitPlane(map), planeSampleBySample(map, {})));
        std::vector<unsigned char> mask(map.count(), 0);
        for (std::size_t k = 0; k < mask.size(); k += 3)
            mask[k] = 1;
        for (int j = 0; j < w; ++j)
            mask[j] = 1;  // the first row
        for (int i = 0; i < h; ++i)
            mask[static_cast<std::size_t>(i) * w + w / 2] = 1;
        std::size_t left = 0;
        for (unsigned char m : mask)
            left += m == 0;
        if (left >= 3) {
            EXPECT_TRUE(samePlane(cleaning::fitPlane(map, mask), planeSampleBySample(map, mask)));
        }

        cleaning::Plane given;
        const std::vector<double> means = cleaning::levelledRowMeans(map, &given);
        EXPECT_TRUE(samePlane(given, planeSampleBySample(map, {})));
        HeightMap levelled = map;
        cleaning::subtractPlane(levelled, given);
        const double cx = 0.5 * (w - 1), cy = 0.5 * (h - 1);
        ASSERT_EQ(means.size(), static_cast<std::size_t>(h));
        for (int i = 0; i < h; ++i) {
            double sum = 0;
            for (int j = 0; j < w; ++j) {
                const double plain = map.at(i, j) - ((given.a + given.c * (i - cy)) + given.b * (j - cx));
                EXPECT_TRUE(sameBits(levelled.at(i, j), plain)) << "sample " << i << ", " << j;
                sum += plain;
            }
            EXPECT_TRUE(sameBits(means[i], sum / w)) << "row " << i;
        }
    }
}

// The row stage can give its correction instead of taking it off: taken off
// afterwards, it must leave the map as the row stage does, bit for bit, with
// the same report (offsets and tilts, on a square and a narrow scene).
TEST(Guards, RowCorrectionGivenIsTheOneTheRowStageTakes)
{
    for (const int width : {96, 40}) {
        SCOPED_TRACE(width);
        SceneSpec spec;
        spec.surface = SceneSurface::Grains5;
        spec.artefacts = ArtefactRowOffsets | ArtefactDrift | ArtefactNoise;
        spec.width = width;
        spec.height = 80;
        const auto made = makeScene(spec);
        HeightMap direct(width, 80), given(width, 80);
        std::copy(made.scan.begin(), made.scan.end(), direct.samples.begin());
        given.samples = direct.samples;
        const HeightMap source = direct;
        cleaning::RemovalReport a, b;
        cleaning::alignRows(direct, cleaning::RowOptions{}, a);
        cleaning::RowCorrection correction;
        cleaning::alignRows(given, cleaning::RowOptions{}, b, &correction);
        EXPECT_EQ(given.samples, source.samples);
        EXPECT_GT(a.rowsAligned, 0);
        EXPECT_EQ(a.rowsAligned, b.rowsAligned);
        EXPECT_EQ(a.rowSlopesFitted, b.rowSlopesFitted);
        correction.apply(given);
        EXPECT_TRUE(std::memcmp(direct.samples.data(), given.samples.data(), direct.count() * sizeof(double)) == 0);
    }
}

// A correction that lacks rows leaves those rows, and one made for another
// width leaves the map: neither reads past its own offsets, slopes or
// columns (the sanitizer build sees a read beyond them).
TEST(Guards, ACorrectionOfAnotherShapeReadsNothingBeyondItself)
{
    const int w = 64, h = 64;
    const HeightMap source = rough(w, h, 3);
    const std::vector<double> half(h / 2, 40.0), tilts(h / 2, 0.5);
    HeightMap shortened = source;
    cleaning::keepBackgroundDown(shortened, cleaning::RowCorrection(half, tilts, w));
    for (int i = h / 2; i < h; ++i)
        for (int j = 0; j < w; ++j)
            ASSERT_EQ(shortened.at(i, j), source.at(i, j)) << i << " " << j;
    HeightMap wider = source;
    cleaning::RowCorrection narrow(std::vector<double>(h, 40.0), std::vector<double>(h, 0.5), w / 2);
    narrow.apply(wider);
    EXPECT_EQ(wider.samples, source.samples);
    cleaning::keepBackgroundDown(wider, narrow);
    EXPECT_EQ(wider.samples, source.samples);
}

// The background guard takes the share t of a row correction that keeps the
// spread of the block means at most the map's, t from the block means of
// the map and of the change (in closed form: to rounding, those of the
// change kept as a map); the result is z + t (c - z), and
// c itself where the correction lowers the spread. Taking off three times
// the bow a map has, with tilts it has not, adds a background (t between 0
// and 1); taking off the bow the map has lowers it (t = 1).
TEST(Guards, BackgroundGuardKeepsTheShareThatAddsNoBackground)
{
    const int w = 96, h = 96;
    const double pi = 3.14159265358979323846;
    HeightMap partly = rough(w, h, 5), bowed = partly;
    std::vector<double> offsets(h), slopes(h, 0.0), none(h, 0.0);
    for (int i = 0; i < h; ++i) {
        offsets[i] = 300 * std::cos(2 * pi * i / h);
        slopes[i] = 0.2 * std::sin(2 * pi * i / h);
        for (int j = 0; j < w; ++j) {
            partly.at(i, j) += offsets[i] / 3;
            bowed.at(i, j) += offsets[i];
        }
    }
    struct Case {
        const char* name;
        const HeightMap* map;
        cleaning::RowCorrection correction;
        bool whole;
    };
    const Case cases[] = {
        {"three times the bow taken off", &partly, cleaning::RowCorrection(offsets, slopes, w), false},
        {"the map's bow taken off", &bowed, cleaning::RowCorrection(offsets, none, w), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeightMap corrected = *c.map;
        c.correction.apply(corrected);
        const std::vector<double> before = cleaning::levelledBlockMeans(*c.map),
                                  change = cleaning::levelledBlockMeans(difference(corrected, *c.map));
        double cross = 0, size = 0;
        for (std::size_t k = 0; k < before.size(); ++k) {
            cross += before[k] * change[k];
            size += change[k] * change[k];
        }
        HeightMap guarded = *c.map;
        const double t = cleaning::keepBackgroundDown(guarded, c.correction);
        if (c.whole) {
            EXPECT_EQ(t, 1.0);
            EXPECT_EQ(guarded.samples, corrected.samples);
            continue;
        }
        ASSERT_GT(size, 0);
        EXPECT_NEAR(t, std::clamp(-2 * cross / size, 0.0, 1.0), 1e-12);
        EXPECT_GT(t, 0.1);
        EXPECT_LT(t, 0.9);
        for (std::size_t n = 0; n < guarded.count(); ++n)
            ASSERT_TRUE(sameBits(guarded.samples[n], c.map->samples[n] + t * (corrected.samples[n] - c.map->samples[n])))
                << "sample " << n;
        // The spread the guard leaves is the map's, not more.
        const std::vector<double> after = cleaning::levelledBlockMeans(guarded);
        EXPECT_LE(std::inner_product(after.begin(), after.end(), after.begin(), 0.0),
                  std::inner_product(before.begin(), before.end(), before.begin(), 0.0) * (1 + 1e-9));
    }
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
