// The quality measures and the field's row corrections on hand-made maps
// whose answer is known.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/PlaneFit.h"
#include "quality/QualityMetrics.h"
#include "cleaning/RowReferences.h"

using namespace cleaning;
using namespace quality;

namespace {

constexpr double PI = 3.14159265358979323846;

HeightMap filled(int w, int h, const std::function<double(int, int)>& f)
{
    HeightMap map(w, h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            map.at(i, j) = f(i, j);
    return map;
}

// A surface with some structure, so that a measure cannot pass by chance on a flat one.
double bumpy(int i, int j) { return 300 * std::sin(0.21 * j) * std::cos(0.17 * i) + 40 * std::sin(0.05 * i * j); }

// Row offsets: a walk with a jump, the same along every row.
double rowOffset(int i) { return 25.0 * std::sin(1.7 * i) * i / 10.0 + (i >= 40 ? 500.0 : 0.0); }

TEST(ResidualFraction, MeasuresAgainstTheTruthAfterPlanes)
{
    const HeightMap truth = filled(96, 70, bumpy);
    const HeightMap scan = filled(96, 70, [](int i, int j) { return bumpy(i, j) + rowOffset(i); });
    const HeightMap tilted = filled(96, 70, [](int i, int j) { return bumpy(i, j) + 3.0 * j - 7.0 * i + 12.0; });
    const HeightMap twice = filled(96, 70, [](int i, int j) { return bumpy(i, j) + 2 * rowOffset(i); });
    EXPECT_NEAR(residualFraction(scan, tilted, truth), 0.0, 1e-9);  // a plane is no residual
    EXPECT_NEAR(residualFraction(scan, scan, truth), 1.0, 1e-12);   // nothing gained
    EXPECT_NEAR(residualFraction(scan, twice, truth), 2.0, 1e-9);   // harm
    EXPECT_EQ(residualFraction(scan, HeightMap(95, 70), truth), -1.0);
}

TEST(PlaneFit, RemovesAPlaneExactly)
{
    HeightMap map = filled(33, 17, [](int i, int j) { return 5.0 - 0.25 * j + 1.5 * i; });
    const Plane plane = removePlane(map);
    EXPECT_NEAR(plane.b, -0.25, 1e-12);
    EXPECT_NEAR(plane.c, 1.5, 1e-12);
    for (double v : map.samples)
        EXPECT_NEAR(v, 0.0, 1e-9);
}

struct Reference {
    const char* name;
    RemovalReport (*run)(HeightMap&);
};

void PrintTo(const Reference& r, std::ostream* out) { *out << r.name; }

class RowOffsetField : public testing::TestWithParam<Reference> {};

// A tilted flat surface with row offsets: every row correction removes them exactly.
TEST_P(RowOffsetField, IsRemovedExactly)
{
    const HeightMap truth = filled(80, 60, [](int i, int j) { return 2.0 * j - 3.0 * i; });
    const HeightMap scan = filled(80, 60, [](int i, int j) { return 2.0 * j - 3.0 * i + rowOffset(i); });
    HeightMap cleaned = scan;
    const RemovalReport report = GetParam().run(cleaned);
    EXPECT_TRUE(report.valid);
    EXPECT_GT(report.rowsAligned, 50);
    EXPECT_LT(rmsDifference(cleaned, truth), 1e-9);
    EXPECT_LT(residualFraction(scan, cleaned, truth), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(References, RowOffsetField,
                         testing::Values(Reference{"median", alignRowsByMedian},
                                         Reference{"medianOfDifferences", alignRowsByMedianOfDifferences},
                                         Reference{"lines", fitRowLines}),
                         [](const testing::TestParamInfo<Reference>& info) { return std::string(info.param.name); });

TEST(RowReferences, RefuseAMapWhoseSamplesDoNotFitItsSize)
{
    HeightMap broken(10, 10);
    broken.samples.resize(99, 7.0);
    for (auto run : {alignRowsByMedian, alignRowsByMedianOfDifferences, fitRowLines}) {
        HeightMap copy = broken;
        EXPECT_FALSE(run(copy).valid);
        EXPECT_EQ(copy.samples, broken.samples);
    }
}

TEST(RowProfile, FindsBandingAtItsFrequencyForAnyHeight)
{
    // 100 rows: no power of two.
    const HeightMap banded = filled(40, 100, [](int i, int j) { return 10.0 * std::cos(2 * PI * 7 * i / 100.0) + 0.01 * j; });
    const std::vector<double> power = rowProfilePower(banded);
    ASSERT_EQ(power.size(), 51u);
    // The plane taken out first leaves a trace of a ramp at the low frequencies.
    for (std::size_t f = 1; f < power.size(); ++f) {
        if (f == 7)
            continue;
        EXPECT_LT(power[f], 1e-3 * power[7]) << f;
    }
    EXPECT_NEAR(power[7], 100.0 * 100 / 4, 0.01 * 2500);  // (amplitude * rows / 2)^2 / rows
}

TEST(RowProfile, BandingGainSeesOnlyNewBanding)
{
    const HeightMap source = filled(64, 128, [](int i, int j) { return bumpy(i, j) + rowOffset(i); });
    const HeightMap calmer = filled(64, 128, bumpy);
    const HeightMap banded = filled(64, 128, [](int i, int j) { return bumpy(i, j) + rowOffset(i) + 80.0 * std::sin(2 * PI * 19 * i / 128.0); });
    EXPECT_NEAR(bandingGain(source, source), 1.0, 1e-12);
    EXPECT_GT(bandingGain(source, banded), 2.0);
    EXPECT_LT(rowBandingPower(calmer, 2), rowBandingPower(source, 2));
}

TEST(Background, GainSeesOnlyNewLowOrderContent)
{
    const HeightMap source = filled(128, 96, bumpy);
    const HeightMap tilted = filled(128, 96, [](int i, int j) { return bumpy(i, j) + 3.0 * j - 2.0 * i; });
    const HeightMap bowed = filled(128, 96, [](int i, int j) { return bumpy(i, j) + 0.05 * (i - 48) * (j - 64); });
    EXPECT_NEAR(backgroundGain(source, tilted), 1.0, 1e-9);  // a plane is no background
    EXPECT_GT(backgroundGain(source, bowed), 2.0);
    EXPECT_LT(backgroundGain(bowed, source), 0.5);
    EXPECT_EQ(backgroundGain(source, filled(64, 96, bumpy)), -1.0);
}

TEST(FeatureHeights, StepsAndGrainsAreMeasuredAfterThePlane)
{
    // Three terraces 150 high with vertical steps every 30 columns, on a tilt.
    const int w = 90, h = 40;
    std::vector<int> terrace(w * h);
    std::vector<unsigned char> side(w * h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            terrace[i * w + j] = j / 30;
            const int inside = j % 30;
            side[i * w + j] = inside >= 2 && inside <= 6 ? 1 : inside >= 24 && inside <= 28 ? 2
                                                                                            : 0;
        }
    const HeightMap steps = filled(w, h, [](int i, int j) { return 150.0 * (j / 30) + 0.5 * i; });
    const HeightMap other = filled(w, h, [](int i, int j) { return 300.0 * (j / 30) - 2.0 * i + 0.7 * j; });
    // The plane taken out of a staircase leans each terrace a little: the
    // steps, 8 samples apart, come out lower by that lean, the same for the
    // truth and the cleaned scan.
    const double step = medianStepHeight(steps, terrace, side);
    EXPECT_GT(step, 100.0);
    EXPECT_LE(step, 150.0);
    EXPECT_NEAR(medianStepHeight(other, terrace, side), 2 * step, 1e-6);
    // Doubling the map doubles the measure; a plane changes nothing.
    const HeightMap grain = filled(60, 60, [](int i, int j) {
        return 1000.0 * std::exp(-((j - 30.0) * (j - 30.0) + (i - 30.0) * (i - 30.0)) / (2 * 16.0));
    });
    const std::vector<GrainSite> sites{{30.0, 30.0, 4.0, 10.0, 14.0}};
    const double height = medianGrainHeight(grain, sites);
    // Mean of the Gaussian over the top disc (radius = sigma): 1000 (1 - e^-1/2) / (1/2), less its mean
    // over the foot ring (2.5 to 3.5 sigma): 1000 (e^-3.125 - e^-6.125) / 3.
    EXPECT_NEAR(height, 1000.0 * (1 - std::exp(-0.5)) / 0.5 - 1000.0 * (std::exp(-3.125) - std::exp(-6.125)) / 3, 10.0);
    const HeightMap doubled = filled(60, 60, [&](int i, int j) { return 2 * grain.at(i, j) + 4.0 * i - j; });
    EXPECT_NEAR(medianGrainHeight(doubled, sites), 2 * height, 1e-6 * height);
}

TEST(QualityMetrics, LatticeAmplitudeIsThatOfItsWaves)
{
    // Three waves of amplitude 300, period 11, turned by 60 degrees from one
    // another: each is measured at its own amplitude, the others leaking in
    // by well under a percent over 23 periods; taking one wave out (as a
    // correction of the row means does with a wave down the columns) leaves
    // two thirds; noise of zero mean moves nothing.
    constexpr double PI = 3.14159265358979323846;
    std::vector<LatticeWave> waves;
    for (int k = 0; k < 3; ++k)
        waves.push_back({std::cos(PI / 2 + k * PI / 3) / 11.0, std::sin(PI / 2 + k * PI / 3) / 11.0});
    const auto lattice = [&](int i, int j, int skip) {
        double z = 0;
        for (int k = 0; k < 3; ++k)
            if (k != skip)
                z += 300 * std::cos(2 * PI * (waves[k].x * j + waves[k].y * i) + k);
        return z;
    };
    const HeightMap full = filled(256, 240, [&](int i, int j) { return lattice(i, j, -1) + 0.5 * i - 2.0 * j; });
    const HeightMap twoWaves = filled(256, 240, [&](int i, int j) { return lattice(i, j, 0); });
    const HeightMap noisy = filled(256, 240, [&](int i, int j) {
        return lattice(i, j, -1) + ((i % 2) == (j % 2) ? 40.0 : -40.0);
    });
    const double amplitude = latticeAmplitude(full, waves);
    EXPECT_NEAR(amplitude, 300.0, 3.0);
    EXPECT_NEAR(latticeAmplitude(twoWaves, waves) / amplitude, 2.0 / 3.0, 0.01);
    EXPECT_NEAR(latticeAmplitude(noisy, waves), amplitude, 0.5);
    EXPECT_EQ(latticeAmplitude(full, {}), 0.0);
}

TEST(QualityMetrics, GrainHeightIsNotBiasedByNoise)
{
    // A grain whose foot ring is half covered by a neighbour's flank: the
    // ring's heights are skewed. Noise of zero mean over the top and over the
    // ring (+-40 in alternate rows and columns) must not move the height, as
    // the measure of the noise alone is zero; a median of the skewed ring
    // would move by a good part of the noise's 40.
    const auto bump = [](double x, double y, double h, double s) {
        return [=](int i, int j) { return h * std::exp(-((j - x) * (j - x) + (i - y) * (i - y)) / (2 * s * s)); };
    };
    const auto grain = bump(40.0, 40.0, 1000.0, 4.0), neighbour = bump(54.0, 40.0, 1000.0, 4.0);
    const HeightMap pair = filled(80, 80, [&](int i, int j) { return grain(i, j) + neighbour(i, j); });
    const HeightMap noisy = filled(80, 80, [&](int i, int j) {
        return pair.at(i, j) + ((i % 2) == (j % 2) ? 40.0 : -40.0);
    });
    const HeightMap noise = filled(80, 80, [](int i, int j) { return (i % 2) == (j % 2) ? 40.0 : -40.0; });
    const std::vector<GrainSite> sites{{40.0, 40.0, 4.0, 10.0, 14.0}};
    const double clean = medianGrainHeight(pair, sites);
    EXPECT_NEAR(medianGrainHeight(noisy, sites), clean + medianGrainHeight(noise, sites), 1e-9 * clean);
    EXPECT_LT(std::fabs(medianGrainHeight(noise, sites)), 4.0);
}

}  // namespace
