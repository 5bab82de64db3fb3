// The destripe cleaning on scenes with known truth: it beats the field's row
// corrections by the benchmark's margin on every structured artefact, never
// harms a scan with noise only, runs on any size and gives the same bytes
// for the same input.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/Destripe.h"
#include "quality/QualityMetrics.h"
#include "cleaning/RowReferences.h"
#include "cleaning/ScanSpectrum.h"
#include "cleaning/destripe/HumRemoval.h"
#include "cleaning/destripe/ProfileShapes.h"
#include "cleaning/destripe/RowAlignment.h"
#include "cleaning/destripe/ScarRepair.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/Trace.h"
#include "tools/SynthScene.h"

using namespace cleaning;
using namespace quality;

namespace {

struct Scene {
    HeightMap scan, truth;
};

Scene scene(SceneSurface surface, unsigned artefacts, int width, int height, std::uint32_t seed = 1)
{
    SceneSpec spec;
    spec.surface = surface;
    spec.artefacts = artefacts;
    spec.width = width;
    spec.height = height;
    spec.seed = seed;
    const SynthScene s = makeScene(spec);
    Scene out{HeightMap(width, height), HeightMap(width, height)};
    for (std::size_t n = 0; n < s.scan.size(); ++n) {
        out.scan.samples[n] = s.scan[n];
        out.truth.samples[n] = s.truth[n];
    }
    return out;
}

double residualOf(RemovalReport (*run)(HeightMap&), const Scene& s)
{
    HeightMap cleaned = s.scan;
    run(cleaned);
    return residualFraction(s.scan, cleaned, s.truth);
}

RemovalReport destripeDefault(HeightMap& map) { return destripe(map); }

// The real scans scan-0K.000 that are there, as height maps.
std::vector<std::pair<std::string, HeightMap>> realScans(std::initializer_list<int> numbers)
{
    ostrel::setTraceTarget(ostrel::NO_TRACE);
    std::vector<std::pair<std::string, HeightMap>> scans;
    for (int k : numbers) {
        const std::string path = std::string(AFM_SAMPLES_DIR) + "/scan-0" + std::to_string(k) + ".000";
        ostrel::ImageAFM image(path.c_str());
        if (image.status() != afm::ReadStatus::Ok)
            continue;
        HeightMap map(image.getWidth(), image.getHeight());
        for (int i = 0; i < map.height; ++i)
            for (int j = 0; j < map.width; ++j)
                map.at(i, j) = image.getRow(i)[j];
        scans.emplace_back(path, std::move(map));
    }
    return scans;
}

// The row stage on a scan that holds drift (one value per row): the power of
// what it missed of the drift, both less their lines, over the drift's.
double missedDrift(const HeightMap& drifted, const std::vector<double>& drift, const RowOptions& options)
{
    HeightMap map = drifted;
    RemovalReport report;
    alignRows(map, options, report);
    std::vector<double> removed(map.height, 0.0);
    for (int i = 0; i < map.height; ++i)
        for (int j = 0; j < map.width; ++j)
            removed[i] += (drifted.at(i, j) - map.at(i, j)) / map.width;
    const std::vector<double> removedLine = polynomialFit(removed, 1), driftLine = polynomialFit(drift, 1);
    double miss = 0, size = 0;
    for (int i = 0; i < map.height; ++i) {
        const double t = drift[i] - driftLine[i];
        miss += std::pow(removed[i] - removedLine[i] - t, 2);
        size += t * t;
    }
    return miss / size;
}

// A turned hexagonal lattice (three waves of 200 counts, a period of 12
// samples) with white noise of about 4 counts RMS.
HeightMap noisyLattice(int w, int h)
{
    constexpr double PI = 3.14159265358979323846;
    std::uint32_t state = 3;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0 - 0.5;
    };
    HeightMap map(w, h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            double z = 0;
            for (int k = 0; k < 3; ++k) {
                const double angle = 0.17 + k * 2 * PI / 3;
                z += 200 * std::cos(2 * PI / 12 * (j * std::cos(angle) + i * std::sin(angle)));
            }
            map.at(i, j) = z + 7 * (uniform() + uniform() + uniform() + uniform());
        }
    return map;
}

class StructuredArtefact : public testing::TestWithParam<unsigned> {};

// Grains over 5 % of a 256 x 256 scan, the smallest size of the benchmark.
// Row offsets alone on this scene are where the median of differences is
// nearly exact already (0.011 of the artefact left); there destripe's smooth
// row fit, which no 0.01-count change of the scan can tip, leaves 0.006, and
// the margin asked is 0.6.
TEST_P(StructuredArtefact, HalvesTheBestReferenceResidual)
{
    const Scene s = scene(SceneSurface::Grains5, GetParam(), 256, 256);
    const double best = std::min({residualOf(alignRowsByMedian, s), residualOf(alignRowsByMedianOfDifferences, s),
                                  residualOf(fitRowLines, s)});
    const double ours = residualOf(destripeDefault, s);
    EXPECT_LE(ours, (GetParam() == ArtefactRowOffsets ? 0.6 : 0.5) * best) << "best reference " << best;
}

INSTANTIATE_TEST_SUITE_P(Grains5, StructuredArtefact,
                         testing::Values(ArtefactRowOffsets, ArtefactDrift, ArtefactHum, ArtefactScars, ArtefactAll),
                         [](const testing::TestParamInfo<unsigned>& info) { return artefactName(info.param); });

class NoiseOnly : public testing::TestWithParam<SceneSurface> {};

// White noise is no artefact a cleaning can remove: the scan is left as it is.
TEST_P(NoiseOnly, DoesNoHarm)
{
    const Scene s = scene(GetParam(), ArtefactNoise, 256, 256);
    HeightMap cleaned = s.scan;
    const RemovalReport report = destripe(cleaned);
    EXPECT_LE(residualFraction(s.scan, cleaned, s.truth), 1.0 + 1e-9);
    EXPECT_TRUE(report.humFrequencies.empty());
    EXPECT_EQ(report.scarsRepaired, 0);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, NoiseOnly, testing::ValuesIn(allSurfaces()),
                         [](const testing::TestParamInfo<SceneSurface>& info) { return surfaceName(info.param); });

// The real scans, measured on the heights as saved: destripe adds neither
// horizontal banding nor a background (low-order 2-D content) to any of
// them; a calibration lattice's own row profile is no drift.
TEST(Destripe, AddsNoBandingAndNoBackgroundToTheRealScans)
{
    const std::vector<std::pair<std::string, HeightMap>> scans = realScans({1, 2, 3, 4, 5, 6, 7});
    if (scans.empty())
        GTEST_SKIP() << "no real scans in " << AFM_SAMPLES_DIR;
    for (const auto& [path, source] : scans) {
        HeightMap cleaned = source;
        destripe(cleaned);
        for (double& v : cleaned.samples)
            v = std::round(std::clamp(v, -32768.0, 32767.0));
        EXPECT_LE(bandingGain(source, cleaned), 1.001) << path;
        EXPECT_LE(backgroundGain(source, cleaned), 1.001) << path;
    }
}

// A change of at most 0.01 of a count to every height (all up, or a
// checkerboard of either sign: a decision may tip for one sign only) moves no
// cleaned height of the real scans by more than 2 counts: no stage's decision
// jumps.
TEST(Destripe, SmallChangesOfARealScanMoveTheResultLittle)
{
    const std::vector<std::pair<std::string, HeightMap>> scans = realScans({5, 6, 7});
    if (scans.empty())
        GTEST_SKIP() << "no real scans in " << AFM_SAMPLES_DIR;
    for (const auto& [path, source] : scans) {
        HeightMap base = source;
        destripe(base);
        for (int pattern = 0; pattern < 3; ++pattern) {
            HeightMap moved = source;
            for (int i = 0; i < moved.height; ++i)
                for (int j = 0; j < moved.width; ++j)
                    moved.at(i, j) += pattern == 0 || (i + j) % 2 == pattern - 1 ? 0.01 : -0.01;
            destripe(moved);
            double worst = 0;
            for (std::size_t n = 0; n < moved.count(); ++n)
                worst = std::max(worst, std::fabs(moved.samples[n] - base.samples[n]));
            EXPECT_LE(worst, 2.0) << path << " pattern " << pattern;
        }
    }
}

// The same on scenes, where a decision near its bar is easy to tip: two
// near-equal lines of a lattice's row means (which one is the lattice's), a
// sample at the feature mask's bar, scars beside steps.
TEST(Destripe, SmallChangesOfASceneMoveTheResultLittle)
{
    const std::pair<SceneSurface, unsigned> cases[] = {
        {SceneSurface::Lattice, ArtefactDrift},
        {SceneSurface::Grains30, ArtefactAll},
        {SceneSurface::Terraces, ArtefactScars | ArtefactNoise},
    };
    for (const auto& [surface, artefacts] : cases) {
        const Scene s = scene(surface, artefacts, 256, 256);
        HeightMap base = s.scan;
        destripe(base);
        for (double sign : {1.0, -1.0}) {
            HeightMap moved = s.scan;
            for (int i = 0; i < moved.height; ++i)
                for (int j = 0; j < moved.width; ++j)
                    moved.at(i, j) += (i + j) % 2 == 0 ? 0.01 * sign : -0.01 * sign;
            destripe(moved);
            double worst = 0;
            for (std::size_t n = 0; n < moved.count(); ++n)
                worst = std::max(worst, std::fabs(moved.samples[n] - base.samples[n]));
            EXPECT_LE(worst, 2.0) << surfaceName(surface) << " artefacts " << artefacts << " sign " << sign;
        }
    }
}

TEST(Destripe, RemovesHumOnASizeThatIsNoPowerOfTwo)
{
    const Scene s = scene(SceneSurface::Grains5, ArtefactHum, 320, 200);
    HeightMap cleaned = s.scan;
    const RemovalReport report = destripe(cleaned);
    ASSERT_FALSE(report.humFrequencies.empty());
    EXPECT_LT(residualFraction(s.scan, cleaned, s.truth), 0.1);
}

TEST(Destripe, FindsTheHumFrequencyFarWithinABin)
{
    // A hum between bins on white noise: its frequency is known to the
    // noise's limit (for these figures a phase of about 1e-4 cycles over the
    // scan), and once it is taken out only the noise is left. A peak search
    // that stopped a bin off would leave a phase error of order one cycle.
    // Odd sizes as well: every row then ends in part of a vector's lanes, and
    // the scan in part of one of the transform's samples.
    for (const auto& shape : {std::pair<int, int>{256, 256}, {253, 259}})
    for (const double f : {0.0371234567, 0.1234321, 0.3071}) {
        const int w = shape.first, h = shape.second;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        HeightMap noise(w, h);
        std::uint64_t state = 17;
        for (double& v : noise.samples) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            v = 4.0 * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5);  // RMS 1.15
        }
        HeightMap scan = noise;
        for (std::size_t k = 0; k < n; ++k)
            scan.samples[k] += 25.0 * std::cos(2 * 3.14159265358979323846 * f * static_cast<double>(k) + 0.3);
        HeightMap cleaned = scan;
        const RemovalReport report = destripe(cleaned);
        ASSERT_EQ(report.humFrequencies.size(), 1u) << f << " at " << w << " x " << h;
        EXPECT_LT(std::fabs(report.humFrequencies[0] - f) * static_cast<double>(n), 2e-3) << f << " at " << w;
        EXPECT_NEAR(report.humAmplitudes[0], 25.0, 0.1) << f << " at " << w;
        EXPECT_LT(residualFraction(scan, cleaned, noise), 0.01) << f << " at " << w;
    }
}

// A line with another one row frequency beside it is a surface pattern's
// (it does not run on from row to row): below the bar it is a disturbance
// and taken whole, from the bar up it is left in part, by a ramp over the
// neighbour's power and not a jump, and from sidebandFade times the bar on
// it is left whole.
TEST(HumRemoval, FadesOutALineWhoseNeighbourOneRowAwayPassesTheBar)
{
    const int w = 128, h = 128;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    const HumOptions options;
    const double pi = 3.14159265358979323846, f = 3001.0 / static_cast<double>(n), bar = 1.0 / options.sidebandFloor;
    const auto taken = [&](double ratio) {
        HeightMap scan(w, h);
        for (std::size_t k = 0; k < n; ++k)
            scan.samples[k] = 100.0 * std::cos(2 * pi * f * static_cast<double>(k) + 0.4) +
                              100.0 * std::sqrt(ratio) * std::cos(2 * pi * (f + 1.0 / w) * static_cast<double>(k) + 1.1);
        RemovalReport report;
        removeHum(scan, options, report);
        for (std::size_t i = 0; i < report.humFrequencies.size(); ++i)
            if (std::fabs(report.humFrequencies[i] - f) * static_cast<double>(n) < 0.5)
                return report.humAmplitudes[i] / 100.0;
        return 0.0;
    };
    const double fade = options.sidebandFade;
    struct Case {
        double ratio, share;
    };
    for (const Case& c : {Case{0.5 * bar, 1.0}, Case{0.95 * bar, 1.0}, Case{1.05 * bar, 1.0 - std::log(1.05) / std::log(fade)},
                          Case{std::sqrt(fade) * bar, 0.5}, Case{0.95 * fade * bar, 1.0 - std::log(0.95 * fade) / std::log(fade)},
                          Case{1.05 * fade * bar, 0.0}, Case{10 * fade * bar, 0.0}})
        EXPECT_NEAR(taken(c.ratio), c.share, 0.03) << c.ratio / bar;
    // No jump across the bar: a neighbour a hair above it leaves a hair.
    EXPECT_NEAR(taken(0.999 * bar), taken(1.001 * bar), 0.01);
}

// Straight steps crossing the rows are, in scan order, a row of sharp lines
// at the multiples of the steps' wave, each running on from row to row as a
// hum would; at 512 x 512 many of them stand far out of the noise. They are
// the surface's: the hum stage leaves them, and still takes a hum in time
// with harmonics of its own phases on the same terraces.
TEST(HumRemoval, LeavesTheHarmonicsOfStraightStepsAndTakesHumBesideThem)
{
    DestripeOptions humOnly;
    humOnly.repairScars = false;
    humOnly.alignRows = false;
    for (const std::uint32_t seed : {1u, 2u, 7u}) {
        const Scene s = scene(SceneSurface::Terraces, ArtefactNoise, 512, 512, seed);
        HeightMap cleaned = s.scan;
        const RemovalReport report = destripe(cleaned, humOnly);
        EXPECT_TRUE(report.humFrequencies.empty()) << seed;
        EXPECT_LE(residualFraction(s.scan, cleaned, s.truth), 1.0 + 1e-9) << seed;

        // Mains-like hum: a fundamental between whole cycles per row and its
        // second and third harmonics, each with a phase of its own.
        const double f = 7.37 / 512;
        HeightMap scan = s.scan;
        for (std::size_t k = 0; k < scan.count(); ++k) {
            const double t = static_cast<double>(k);
            scan.samples[k] += 150.0 * std::cos(2 * 3.14159265358979323846 * std::fmod(f * t, 1.0) + 0.4) +
                               60.0 * std::cos(2 * 3.14159265358979323846 * std::fmod(2 * f * t, 1.0) + 2.5) +
                               40.0 * std::cos(2 * 3.14159265358979323846 * std::fmod(3 * f * t, 1.0) + 4.1);
        }
        HeightMap humCleaned = scan;
        const RemovalReport humReport = destripe(humCleaned, humOnly);
        EXPECT_EQ(humReport.humFrequencies.size(), 3u) << seed;
        EXPECT_LT(residualFraction(scan, humCleaned, s.scan), 0.02) << seed;
    }
}

// A hum in time on white noise, its frequency between whole cycles per row.
HeightMap humOnNoise(int w, int h, double noise, const std::vector<std::pair<double, double>>& waves)
{
    HeightMap scan(w, h);
    std::uint64_t state = 29;
    for (std::size_t k = 0; k < scan.count(); ++k) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        scan.samples[k] = noise * 3.4641 * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5);  // RMS `noise`
        for (std::size_t q = 0; q < waves.size(); ++q)
            scan.samples[k] += waves[q].second * std::cos(2 * 3.14159265358979323846 *
                                                              std::fmod(waves[q].first * static_cast<double>(k), 1.0) +
                                                          0.7 * static_cast<double>(q + 1));
    }
    return scan;
}

TEST(HumRemoval, TakesHarmonicsAtWholeMultiplesOnly)
{
    // A hum with its second harmonic, and a weaker line of the surface six
    // bins beside the hum's third multiple, where the hum has nothing: it
    // stands out of the noise but no more than a harmonic would, and is
    // left. Nor are the multiples of the second harmonic (the sixth, the
    // eighth of the hum) looked for.
    const int w = 256, h = 256;
    const double n = static_cast<double>(w) * h, f = 7.37 / w, beside = 3 * f + 6 / n;
    DestripeOptions humOnly;
    humOnly.repairScars = false;
    humOnly.alignRows = false;
    const HeightMap scan = humOnNoise(w, h, 40, {{f, 150}, {2 * f, 50}, {beside, 5}});
    HeightMap cleaned = scan;
    const RemovalReport report = destripe(cleaned, humOnly);
    ASSERT_EQ(report.humFrequencies.size(), 2u);
    EXPECT_LT(std::fabs(report.humFrequencies[0] - f) * n, 0.01);
    EXPECT_LT(std::fabs(report.humFrequencies[1] - 2 * f) * n, 0.01);
    EXPECT_LT(residualFraction(scan, cleaned, humOnNoise(w, h, 40, {{f, 0}, {2 * f, 0}, {beside, 5}})), 0.02);
}

TEST(HumRemoval, TakesAHumWhoseRowNeighbourIsTheSurfaces)
{
    // One row frequency beside the hum the surface has a line of its own, a
    // share 1.6e-5 of the hum's power and far out of the noise there: a rich
    // surface's spectrum does that. A surface wave that misses running on
    // from row to row has a neighbour there of d^2 of its power for a miss
    // of d cycles; this one would miss by 0.004, no surface pattern: the
    // hum is taken.
    const int w = 256, h = 256;
    const double n = static_cast<double>(w) * h, f = 7.37 / w;
    DestripeOptions humOnly;
    humOnly.repairScars = false;
    humOnly.alignRows = false;
    const HeightMap scan = humOnNoise(w, h, 4, {{f, 150}, {f + 1.0 / w, 0.6}});
    HeightMap cleaned = scan;
    const RemovalReport report = destripe(cleaned, humOnly);
    ASSERT_FALSE(report.humFrequencies.empty());
    EXPECT_LT(std::fabs(report.humFrequencies[0] - f) * n, 0.01);
    EXPECT_LT(residualFraction(scan, cleaned, humOnNoise(w, h, 4, {{f, 0}, {f + 1.0 / w, 0.6}})), 0.02);
}

TEST(Destripe, ReportsTheScarsItRepaired)
{
    SceneSpec spec;
    spec.surface = SceneSurface::Grains5;
    spec.artefacts = ArtefactScars;
    const SynthScene truth = makeScene(spec);
    const Scene s = scene(SceneSurface::Grains5, ArtefactScars, 256, 256);
    HeightMap cleaned = s.scan;
    const RemovalReport report = destripe(cleaned);
    EXPECT_GE(report.scarsRepaired, truth.scarCount - 1);
    EXPECT_LE(report.scarsRepaired, truth.scarCount + 1);
    EXPECT_GT(report.scarSamples, 8LL * report.scarsRepaired);
}

// A scar on white noise, made deeper in small steps across the threshold:
// untouched while shallow, removed whole once deep, and the amount removed
// grows without a jump in between (a run that barely passes is barely
// repaired, so a tiny change of the scan cannot tip it).
TEST(ScarRepair, FadesInAcrossTheThreshold)
{
    HeightMap noise(128, 64);
    std::uint32_t state = 7;
    for (double& v : noise.samples) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            state = state * 1664525u + 1013904223u;
            sum += (state >> 8) / 16777216.0 - 0.5;
        }
        v = 100 + 3.5 * sum;  // about 2 counts RMS
    }
    const int row = 30, from = 40, to = 72;
    const double step = 0.25;
    double previous = 0, jump = 0;
    std::vector<double> removed;
    for (double depth = 0; depth <= 40; depth += step) {
        HeightMap map = noise;
        for (int j = from; j < to; ++j)
            map.at(row, j) += depth;
        RemovalReport report;
        repairScars(map, ScarOptions{}, report);
        double sum = 0;
        for (int j = from; j < to; ++j)
            sum += noise.at(row, j) + depth - map.at(row, j);
        const double mean = sum / (to - from);
        if (!removed.empty())
            jump = std::max(jump, mean - previous);
        removed.push_back(mean);
        previous = mean;
    }
    EXPECT_LT(std::fabs(removed[static_cast<std::size_t>(4 / step)]), 0.5);  // 4 counts deep: noise, left
    EXPECT_NEAR(removed.back(), 40.0, 2.0);
    // Removal of depth D at its threshold would jump by D (some 14 counts).
    EXPECT_LT(jump, 8 * step);
}

// Repairs that would move a row against the rows beside it. (a) A run over
// 45 % of a row, the rest of it rough at first and smooth after: the rough
// samples spread the row's departures so that their median is the run's own
// level, and the smooth samples, level with their neighbours, must not be
// raised to it. (b) A clean row between scarred ones (the row above raised by
// 450, the two below by 300, over the same columns) departs from the cubic
// through them by as much as a scar would (450 against the scar's 500): it is
// moved by at most a third of that (all of it before the rows beside were
// compared), and the scar above it is taken onto the cubic through its
// neighbours (450 + 300 / 6 off it).
TEST(ScarRepair, MovesNoCleanSamplesAgainstTheirNeighbours)
{
    struct Case {
        const char* name;
        int roughTo;  // columns 0 .. roughTo - 1 are rough
        std::vector<std::pair<int, double>> raised;  // rows raised over columns from .. to - 1
        int from, to;
        int cleanRow, cleanFrom, cleanTo;  // samples that must stay
        double limit;                      // their mean move, at most
        int scarRow;                       // a row whose run must be taken (or -1)
        double scarTaken;
    };
    const Case cases[] = {
        {"run over much of a rough row", 35, {{30, 6000}}, 70, 128, 30, 35, 70, 10, -1, 0},
        {"clean row between scarred ones", 0, {{29, 450}, {31, 300}, {32, 300}}, 40, 72, 30, 40, 72, 150, 29, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeightMap map(128, 64);
        std::uint32_t state = 11;
        auto uniform = [&state] {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) / 16777216.0 - 0.5;
        };
        for (int i = 0; i < map.height; ++i)
            for (int j = 0; j < map.width; ++j)
                map.at(i, j) = 100 + 4 * uniform() + (j < c.roughTo ? 40000 * uniform() : 0.0);
        for (const auto& [row, height] : c.raised)
            for (int j = c.from; j < c.to; ++j)
                map.at(row, j) += height;
        const HeightMap before = map;
        RemovalReport report;
        repairScars(map, ScarOptions{}, report);
        double moved = 0;
        for (int j = c.cleanFrom; j < c.cleanTo; ++j)
            moved += std::fabs(map.at(c.cleanRow, j) - before.at(c.cleanRow, j));
        EXPECT_LT(moved / (c.cleanTo - c.cleanFrom), c.limit);
        if (c.scarRow >= 0) {
            double taken = 0;
            for (int j = c.from; j < c.to; ++j)
                taken += before.at(c.scarRow, j) - map.at(c.scarRow, j);
            EXPECT_NEAR(taken / (c.to - c.from), c.scarTaken, 0.05 * c.scarTaken);
        }
    }
}

// The lattice part of a row profile is a sharp line: a lattice's row means
// at 22 cycles over the height are taken (and the random walk beside them
// left), while a drift whose increments crowd a few low frequencies (a
// settling transient and a bow, strongest at 3 cycles) is no lattice.
TEST(ProfileShapes, PeriodicPartTakesSharpLinesNotDrift)
{
    const int n = 256;
    const double pi = 3.14159265358979323846;
    std::vector<double> lattice(n), walk(n), drift(n);
    std::uint32_t state = 3;
    double level = 0;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        level += (state >> 8) / 16777216.0 - 0.5;
        walk[i] = level;
        lattice[i] = 40 * std::sin(2 * pi * 22 * i / n + 0.3);
        const double x = static_cast<double>(i) / n;
        drift[i] = 300 * std::exp(-x / 0.04) + 80 * std::sin(2 * pi * 3 * x) + 40 * x * x;
    }
    const RowOptions options;
    std::vector<double> both(n);
    for (int i = 0; i < n; ++i)
        both[i] = lattice[i] + walk[i];
    const std::vector<double> taken = periodicPart(both, options), none = periodicPart(drift, options);
    double miss = 0, size = 0, fromDrift = 0, driftSize = 0;
    for (int i = 0; i < n; ++i) {
        miss += (taken[i] - lattice[i]) * (taken[i] - lattice[i]);
        size += lattice[i] * lattice[i];
        fromDrift += none[i] * none[i];
        driftSize += drift[i] * drift[i];
    }
    EXPECT_LT(miss, 0.01 * size);
    EXPECT_LT(fromDrift, 1e-6 * driftSize);
}

// Row offsets on white noise, made larger in small steps across the bar at
// which their steps stand out of the noise: the offsets removed grow
// without a jump (a profile near the bar is taken in part).
TEST(RowAlignment, TakesOffsetsNearTheBarInPart)
{
    const int w = 128, h = 128;
    HeightMap noise(w, h);
    std::vector<double> offsets(h);
    std::uint32_t state = 11;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0 - 0.5;
    };
    for (double& v : noise.samples)
        v = 100 + 7 * (uniform() + uniform() + uniform() + uniform());  // about 4 counts RMS
    for (double& o : offsets)
        o = 3.46 * uniform();  // RMS 1
    const double step = 0.02;
    double previous = 0, jump = 0, last = 0;
    for (double size = 0; size <= 5; size += step) {
        HeightMap map = noise;
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
                map.at(i, j) += size * offsets[i];
        RemovalReport report;
        alignRows(map, RowOptions{}, report);
        // The removed offsets, against the true ones, less their means.
        double removed = 0, mean = 0;
        std::vector<double> rowRemoved(h, 0.0);
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j)
                rowRemoved[i] += (noise.at(i, j) + size * offsets[i] - map.at(i, j)) / w;
            mean += rowRemoved[i] / h;
        }
        for (int i = 0; i < h; ++i)
            removed += (rowRemoved[i] - mean) * (rowRemoved[i] - mean) / h;
        removed = std::sqrt(removed);
        if (size > 0)
            jump = std::max(jump, std::fabs(removed - previous));
        previous = removed;
        last = removed / size;
    }
    EXPECT_NEAR(last, 1.0, 0.1);  // well above the bar: taken whole
    EXPECT_LT(jump, 10 * step);
}

// A surface whose own row profile differs between the two halves of the
// columns (a slow wander of the level from row to row, another on the left
// than on the right, as broad in frequency as a drift), on white noise: its
// row profile bends as a drift does, far beyond what summed noise would
// wander, but it is no drift of the rows, and the row stage does it no harm
// (1.38 times the noise's residual when the drift test judged the whole
// profile against the noise). A drift of the rows, the same in both halves,
// beside it is taken. Two such slow profiles can agree by chance at the
// lowest frequencies, where nothing that compares the halves tells them from
// a drift: of the first 16 seeds of this scene, 2 are still harmed (all 16
// before).
TEST(RowAlignment, TakesNoProfileThatDiffersBetweenTheHalvesAsDrift)
{
    const int w = 256, h = 256;
    std::uint32_t state = 1;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0 - 0.5;
    };
    // A random walk smoothed over about 20 rows, RMS `size` about its line.
    auto wander = [&](double size) {
        std::vector<double> walk(h), smooth(h, 0.0);
        double z = 0;
        for (double& v : walk)
            v = z += uniform();
        for (int i = 0; i < h; ++i) {
            int count = 0;
            for (int k = std::max(0, i - 10); k <= std::min(h - 1, i + 10); ++k, ++count)
                smooth[i] += walk[k];
            smooth[i] /= count;
        }
        const std::vector<double> line = polynomialFit(smooth, 1);
        double power = 0;
        for (int i = 0; i < h; ++i)
            power += (smooth[i] - line[i]) * (smooth[i] - line[i]) / h;
        for (int i = 0; i < h; ++i)
            smooth[i] = size * (smooth[i] - line[i]) / std::sqrt(power);
        return smooth;
    };
    const std::vector<double> left = wander(15), right = wander(15);
    HeightMap truth(w, h), scan(w, h);
    std::vector<double> drift(h);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            truth.at(i, j) = 2 * j < w ? left[i] : right[i];
            scan.at(i, j) = truth.at(i, j) + 7 * (uniform() + uniform() + uniform() + uniform());
        }
        const double t = (i + 0.5) / h;
        drift[i] = 400 * (t - 0.5) * (t - 0.5) + 60 * std::exp(-10 * t);  // a bow and a settling transient
    }
    // Offsets only: a ridge on one side tilts its rows as well, which is the
    // tilts' test's to judge.
    RowOptions offsetsOnly;
    offsetsOnly.minWidthForSlopes = w + 1;
    {
        HeightMap map = scan;
        RemovalReport report;
        alignRows(map, offsetsOnly, report);
        EXPECT_LE(residualFraction(scan, map, truth), 1.001);
    }
    HeightMap map = scan;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            map.at(i, j) += drift[i];
    // What is missed is mostly the surface's own profile where the drift's
    // bands are: the halves' agreement takes a band's share of all of it.
    EXPECT_LT(missedDrift(map, drift, offsetsOnly), 0.15);
}

// Grains over 30 % of the surface leave their tails between them, and a row
// pair's fit, which leaves the grains out, still follows those tails from row
// to row: summed, that part is the surface's own row profile. It is found
// from the halves of the columns and taken off; the offsets are still taken
// whole. Judged by the share of the truth's row-mean changes that the
// correction takes with it; on a lattice, whose fits follow the surface
// almost whole, nothing is taken off.
TEST(RowAlignment, LeavesTheGrainsOwnRowProfileOutOfTheOffsets)
{
    auto rowMeans = [](const HeightMap& m) {
        std::vector<double> means(m.height, 0.0);
        for (int i = 0; i < m.height; ++i)
            for (int j = 0; j < m.width; ++j)
                means[i] += m.at(i, j) / m.width;
        return means;
    };
    struct Result {
        double surfaceTaken, residual, coupling;
    };
    auto align = [&](const Scene& s, const RowOptions& options) {
        HeightMap map = s.scan;
        RemovalReport report;
        alignRows(map, options, report);
        const std::vector<double> truth = rowMeans(s.truth), scan = rowMeans(s.scan), done = rowMeans(map);
        double tt = 0, te = 0;
        for (int i = 1; i < map.height; ++i) {
            const double change = truth[i] - truth[i - 1];
            const double corrected = (scan[i] - done[i]) - (scan[i - 1] - done[i - 1]);
            const double artefact = (scan[i] - truth[i]) - (scan[i - 1] - truth[i - 1]);
            tt += change * change;
            te += change * (corrected - artefact);
        }
        return Result{te / tt, residualFraction(s.scan, map, s.truth), report.rowSurfaceCoupling};
    };
    RowOptions without;
    without.couplingPasses = 0;
    for (std::uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const Scene grains = scene(SceneSurface::Grains30, ArtefactRowOffsets, 256, 256, seed);
        const Result before = align(grains, without), after = align(grains, RowOptions{});
        EXPECT_GT(before.surfaceTaken, 0.2);
        EXPECT_LT(std::fabs(after.surfaceTaken), 0.6 * before.surfaceTaken);
        EXPECT_GT(after.coupling, 0.1);
        // With noise the share is less sure, but the result gains.
        const Scene noisy = scene(SceneSurface::Grains30, ArtefactRowOffsets | ArtefactNoise, 256, 256, seed);
        EXPECT_LT(align(noisy, RowOptions{}).residual, align(noisy, without).residual - 0.02);
        const Scene lattice = scene(SceneSurface::Lattice, ArtefactRowOffsets, 256, 256, seed);
        EXPECT_EQ(align(lattice, RowOptions{}).coupling, 0.0);
    }
}

// The share of a tilt drift's power (tilt[i] counts per column, added to
// `map`) that alignRows misses: each row's removed tilt against the drift's,
// both less their means.
double missedTilt(HeightMap map, const std::vector<double>& tilt)
{
    const int w = map.width, h = map.height;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            map.at(i, j) += tilt[i] * (j - 0.5 * (w - 1));
    const HeightMap tilted = map;
    RemovalReport report;
    alignRows(map, RowOptions{}, report);
    std::vector<double> removed(h, 0.0);
    const double sxx = w * (static_cast<double>(w) * w - 1) / 12.0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            removed[i] += (tilted.at(i, j) - map.at(i, j)) * (j - 0.5 * (w - 1)) / sxx;
    const std::vector<double> removedMean = polynomialFit(removed, 0), tiltMean = polynomialFit(tilt, 0);
    double miss = 0, power = 0;
    for (int i = 0; i < h; ++i) {
        const double t = tilt[i] - tiltMean[i];
        miss += std::pow(removed[i] - removedMean[i] - t, 2);
        power += t * t;
    }
    return miss / power;
}

// Grains over 30 % of the surface tilt the rows they cross, each half of
// the columns its own way, and summed those tilts wander as a drift does:
// they are left (before, the whole rows' tilts were judged against the
// errors' wander alone and a drift of degree 12 was taken from them: 0.11
// and 0.28 of the scars' error left), while a tilt drift that the whole
// surface shares is still taken.
TEST(RowAlignment, LeavesTheGrainsOwnTiltsAndTakesATiltDrift)
{
    constexpr double PI = 3.14159265358979323846;
    for (const auto& size : {std::pair<int, int>{256, 256}, std::pair<int, int>{384, 320}}) {
        const int w = size.first, h = size.second;
        SCOPED_TRACE(w);
        const Scene scarred = scene(SceneSurface::Grains30, ArtefactScars, w, h, 1);
        HeightMap cleaned = scarred.scan;
        const RemovalReport report = destripe(cleaned);
        EXPECT_EQ(report.rowSlopesFitted, 0);
        EXPECT_LT(residualFraction(scarred.scan, cleaned, scarred.truth), 0.1);
        // The same surface with its noise and a tilt drift of the rows: taken
        // at 384 x 320; at 256 x 256 the grains' tilt steps stand out of the
        // noise, and their veto keeps the tilt drift out (the price of
        // leaving the grains' own tilts).
        std::vector<double> tilt(h);
        for (int i = 0; i < h; ++i) {
            const double t = (i + 0.5) / h;
            tilt[i] = 1.5 * std::sin(PI * t) + 0.75 * std::exp(-8 * t);  // counts per column
        }
        const double missed = missedTilt(scene(SceneSurface::Grains30, ArtefactNoise, w, h, 1).scan, tilt);
        if (w == 384)
            EXPECT_LT(missed, 0.2);
        else
            EXPECT_GT(missed, 0.9);
    }
}

// A rough surface tilts its rows alike in both halves of the columns (the
// whole row's tilt also holds the step between the halves' levels), so the
// bend the halves share is no sign of a drift there: its tilts change from
// row to row far above their errors, and summed those changes wander as far
// (before, the shared bend was judged against the errors' wander alone and a
// tilt drift of degree 12 was taken: 0.11 and 0.24 of the scars' error left
// where the scar stage leaves 0.001 and 0.06).
TEST(RowAlignment, LeavesTheRoughSurfacesOwnTilts)
{
    struct Case {
        int w, h, seed;
    };
    for (const Case& c : {Case{256, 256, 1}, Case{384, 320, 2}}) {
        SCOPED_TRACE(c.w);
        const Scene scarred = scene(SceneSurface::Rough, ArtefactScars, c.w, c.h, c.seed);
        HeightMap cleaned = scarred.scan;
        const RemovalReport report = destripe(cleaned);
        EXPECT_EQ(report.rowSlopesFitted, 0);
        EXPECT_LT(residualFraction(scarred.scan, cleaned, scarred.truth), 0.08);
    }
}

// A drift of the rows on a turned lattice: the lattice's row steps fit
// poorly (each row's differences to the next swing with the lattice along
// it), so their errors tell of a noise whose sum would wander as far as the
// drift bends; but those steps are no random walk, and the two halves of the
// columns, which differ by much less, show the drift for what it is. It is
// taken (none of it was while the drift was judged against the errors'
// wander).
TEST(RowAlignment, TakesADriftOnALattice)
{
    const int w = 256, h = 256;
    HeightMap map = noisyLattice(w, h);
    std::vector<double> drift(h);
    for (int i = 0; i < h; ++i) {
        const double t = (i + 0.5) / h;
        drift[i] = 300 * (t - 0.5) * (t - 0.5) + 80 * std::exp(-8 * t);  // a bow and a settling transient
        for (int j = 0; j < w; ++j)
            map.at(i, j) += drift[i];
    }
    EXPECT_LT(missedDrift(map, drift, RowOptions{}), 0.2);
}

// A slow drift of the rows' tilt on the same lattice, on which the tilts'
// errors wander as far as it bends: the two halves' tilts show it, and it is
// taken (a fifth of it was while only the errors' wander judged it: 0.81 of
// its power missed).
TEST(RowAlignment, TakesATiltDriftOnALattice)
{
    constexpr double PI = 3.14159265358979323846;
    const int w = 256, h = 256;
    std::vector<double> tilt(h);
    for (int i = 0; i < h; ++i) {
        const double t = (i + 0.5) / h;
        tilt[i] = 4 * std::sin(PI * t) + 2 * std::exp(-8 * t);  // counts per column
    }
    EXPECT_LT(missedTilt(noisyLattice(w, h), tilt), 0.2);
    // Half as strong: the halves' test reads their difference at the whole
    // row's noise, so it is still taken (0.64 of it missed when the
    // difference was read as it is, a half's tilts being twice as noisy).
    for (double& t : tilt)
        t *= 0.5;
    EXPECT_LT(missedTilt(noisyLattice(w, h), tilt), 0.2);
}

// The row fits stop once a pass moves the line by a tiny fraction of the
// noise: the rows they align stay where fits of every pass put them, on
// widths odd and even (halves of unequal size), tilted rows and rows that
// features fill.
TEST(RowAlignment, FitsThatStopWhenSettledAlignAsEveryPassDoes)
{
    struct Case {
        SceneSurface surface;
        unsigned artefacts;
        int width, height;
    };
    for (const Case& c : {Case{SceneSurface::Grains30, ArtefactRowOffsets, 256, 256},
                          Case{SceneSurface::Terraces, ArtefactAll, 201, 150},
                          Case{SceneSurface::Lattice, ArtefactDrift, 255, 128},
                          Case{SceneSurface::Rough, ArtefactRowOffsets | ArtefactDrift, 96, 200}}) {
        const Scene s = scene(c.surface, c.artefacts, c.width, c.height, 7);
        RowOptions everyPass;
        everyPass.stepSettled = 0;
        HeightMap settled = s.scan, full = s.scan;
        RemovalReport a, b;
        alignRows(settled, RowOptions{}, a);
        alignRows(full, everyPass, b);
        double largest = 0;
        for (std::size_t n = 0; n < full.count(); ++n)
            largest = std::max(largest, std::fabs(settled.samples[n] - full.samples[n]));
        EXPECT_LT(largest, 0.05) << c.width << " x " << c.height;
        EXPECT_EQ(a.rowsAligned, b.rowsAligned) << c.width << " x " << c.height;
    }
}

TEST(Destripe, SameInputSameBytes)
{
    for (const Scene& s : {scene(SceneSurface::Terraces, ArtefactAll, 256, 256),
                           scene(SceneSurface::Rough, ArtefactAll, 200, 150, 3)}) {
        HeightMap a = s.scan, b = s.scan;
        destripe(a);
        destripe(b);
        ASSERT_EQ(a.samples.size(), b.samples.size());
        EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(double)), 0);
    }
}

TEST(Destripe, RefusesABrokenMapAndCopesWithTinyOnes)
{
    HeightMap broken(8, 8);
    broken.samples.resize(10, 1.0);
    const std::vector<double> before = broken.samples;
    EXPECT_FALSE(destripe(broken).valid);
    EXPECT_EQ(broken.samples, before);
    for (auto size : {std::pair<int, int>{1, 1}, {3, 2}, {1, 50}, {50, 1}, {5, 5}, {17, 9}}) {
        HeightMap tiny(size.first, size.second);
        for (std::size_t n = 0; n < tiny.count(); ++n)
            tiny.samples[n] = std::sin(0.7 * n) * 100 + (n % 3) * 40;
        EXPECT_TRUE(destripe(tiny).valid);
        for (double v : tiny.samples)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(ScanSpectrum, PadsAnyLengthAndKeepsTheLineInPlace)
{
    // 3000 samples of 0.1 cycles per sample: padded to 4096, the line lies at bin 409.6.
    std::vector<double> x(3000);
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = std::cos(2 * 3.14159265358979323846 * 0.1 * n);
    const ScanSpectrum spectrum(x);
    ASSERT_TRUE(spectrum.valid());
    EXPECT_EQ(spectrum.paddedLength(), 4096u);
    const std::vector<double>& p = spectrum.power();
    std::size_t top = 1;
    for (std::size_t k = 1; k < p.size(); ++k)
        if (p[k] > p[top])
            top = k;
    EXPECT_TRUE(top == 409 || top == 410) << top;
    EXPECT_FALSE(ScanSpectrum(std::vector<double>(5, 1.0)).valid());
}

TEST(ScanSpectrum, OfAMapLessAPlaneIsThatOfTheMapWithThePlaneSubtracted)
{
    // Bit for bit, at shapes square and not, with rows that end inside the
    // transform's blocks of samples and a plane that is not round.
    for (const auto& shape : {std::pair<int, int>{64, 64}, {37, 29}, {700, 3}, {1, 40}}) {
        HeightMap map(shape.first, shape.second);
        for (std::size_t k = 0; k < map.samples.size(); ++k)
            map.samples[k] = std::sin(0.37 * k) * 40 + static_cast<double>(k % 11);
        const Plane plane{3.3, 0.0123, -0.77};
        HeightMap subtracted = map;
        subtractPlane(subtracted, plane);
        const ScanSpectrum direct(map, plane), copied(subtracted.samples);
        ASSERT_TRUE(direct.valid());
        EXPECT_EQ(direct.paddedLength(), copied.paddedLength());
        EXPECT_TRUE(direct.power() == copied.power()) << shape.first << " x " << shape.second;
    }
}

TEST(ScanSpectrum, IsThePowerOfTheWindowedSamplesTransform)
{
    // Against the transform written out, for lengths padded and not, odd and
    // even (the real samples go through a transform of half the length).
    const double pi = 3.14159265358979323846;
    for (std::size_t n : {16u, 37u, 300u, 512u, 1000u}) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = std::sin(0.37 * i * i) * 50 + (i % 7) - 0.01 * i;
        const ScanSpectrum spectrum(x);
        ASSERT_TRUE(spectrum.valid());
        const std::size_t m = spectrum.paddedLength();
        ASSERT_EQ(spectrum.power().size(), m / 2 + 1);
        double largest = 0;
        std::vector<double> direct(m / 2 + 1);
        for (std::size_t k = 0; k <= m / 2; ++k) {
            double re = 0, im = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double w = 0.5 - 0.5 * std::cos(2 * pi * (i + 0.5) / n);
                re += w * x[i] * std::cos(2 * pi * static_cast<double>(k * i % m) / m);
                im += w * x[i] * std::sin(2 * pi * static_cast<double>(k * i % m) / m);
            }
            direct[k] = re * re + im * im;
            largest = std::max(largest, direct[k]);
        }
        // Ostrel's transform turns by angles made with its program's 3.14159,
        // which puts every bin off by up to a few millionths of the largest.
        for (std::size_t k = 0; k <= m / 2; ++k)
            EXPECT_NEAR(spectrum.power()[k], direct[k], 1e-5 * largest) << n << " samples, bin " << k;
    }
}

}  // namespace
