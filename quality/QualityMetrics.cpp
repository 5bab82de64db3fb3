/*
 * Turns height maps into single numbers that tell how much a cleaning removed, added or distorted.
 * One group compares two maps sample by sample or by ratio and answers -1 when their shapes
 * differ; the other measures known features (grains, lattice waves, terrace steps) in one map and
 * answers 0 when there is nothing to measure. No state is kept between calls, and the maps passed
 * in are left unchanged because planes are removed from copies.
 */
#include "quality/QualityMetrics.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>

#include "cleaning/BlockMeans.h"
#include "cleaning/PlaneFit.h"
#include "cleaning/RobustStats.h"
#include "cleaning/RowProfile.h"

namespace quality {

using cleaning::bandingOctaves;
using cleaning::HeightMap;
using cleaning::medianInPlace;
using cleaning::removePlane;
using cleaning::rowProfilePower;

namespace {

HeightMap levelled(const HeightMap& map)
{
    HeightMap copy = map;
    removePlane(copy);
    return copy;
}

// Callers index both maps with one counter and divide by the sample count, so both must be valid
// as well as equal in size.
bool sameShape(const HeightMap& a, const HeightMap& b)
{
    return a.valid() && b.valid() && a.width == b.width && a.height == b.height;
}

}  // namespace

double rmsDifference(const HeightMap& a, const HeightMap& b)
{
    if (!sameShape(a, b))
        return -1.0;
    // Each map loses its own plane, so two maps that differ only by a tilt or an offset come out
    // about equal.
    const HeightMap la = levelled(a), lb = levelled(b);
    double sum = 0;
    for (std::size_t n = 0; n < la.count(); ++n) {
        const double d = la.samples[n] - lb.samples[n];
        sum += d * d;
    }
    return std::sqrt(sum / la.count());
}

double residualFraction(const HeightMap& scan, const HeightMap& cleaned, const HeightMap& truth)
{
    if (!sameShape(scan, truth) || !sameShape(cleaned, truth))
        return -1.0;
    const double before = rmsDifference(scan, truth);
    const double after = rmsDifference(cleaned, truth);
    // An exact zero would make the ratio 0/0 or x/0, so it is settled here. Otherwise an error
    // falling from 4 to 1 gives 0.25.
    if (before == 0.0)
        return after == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    return after / before;
}

double rowBandingPower(const HeightMap& map, int fromCycles)
{
    const std::vector<double> power = rowProfilePower(map);
    double sum = 0;
    // A negative start is raised to 0 before the cast, which would otherwise make it a huge index
    // and leave the sum empty.
    for (std::size_t f = static_cast<std::size_t>(std::max(0, fromCycles)); f < power.size(); ++f)
        sum += power[f];
    return sum;
}

double bandingGain(const HeightMap& source, const HeightMap& cleaned)
{
    if (!sameShape(source, cleaned))
        return -1.0;
    const std::vector<double> before = rowProfilePower(source), after = rowProfilePower(cleaned);
    double worst = 0;
    // Equal heights let the source's octaves index both spectra. The worst octave decides, so a
    // loss in one cannot hide a gain in another: powers 4 to 6 in one octave give 1.5 whatever the
    // rest do.
    for (const auto& octave : bandingOctaves(source.height)) {
        double b = 0, a = 0;
        for (std::size_t f = octave.first; f < octave.second; ++f) {
            b += before[f];
            a += after[f];
        }
        // An octave without power in either map is skipped; infinity, once set, survives the later
        // max.
        if (b > 0)
            worst = std::max(worst, a / b);
        else if (a > 0)
            worst = std::numeric_limits<double>::infinity();
    }
    return worst;
}

double blockSpread(const HeightMap& map)
{
    const std::vector<double> means = cleaning::levelledBlockMeans(map, 32);
    // Squares are taken about zero, not about the average of the means, which relies on the plane
    // being gone already.
    double square = 0;
    for (double m : means)
        square += m * m;
    return means.empty() ? 0.0 : std::sqrt(square / static_cast<double>(means.size()));
}

double backgroundGain(const HeightMap& source, const HeightMap& cleaned)
{
    if (!sameShape(source, cleaned))
        return -1.0;
    const double before = blockSpread(source), after = blockSpread(cleaned);
    // No spread before or after counts as unchanged, hence 1 and not 0.
    if (before == 0.0)
        return after == 0.0 ? 1.0 : std::numeric_limits<double>::infinity();
    return after / before;
}

double medianGrainHeight(const HeightMap& map, const std::vector<GrainSite>& grains)
{
    if (!map.valid())
        return 0.0;
    const HeightMap flat = levelled(map);
    std::vector<double> heights;
    for (const GrainSite& g : grains) {
        // Rounding outward keeps the whole foot ring inside the window: y = 10.5 with footOuter =
        // 3 scans rows 7 to 14. A grain far off the map gets an empty range and is left out.
        const int r = static_cast<int>(std::ceil(g.footOuter));
        const int i0 = std::max(0, static_cast<int>(std::floor(g.y)) - r);
        const int i1 = std::min(flat.height - 1, static_cast<int>(std::ceil(g.y)) + r);
        const int j0 = std::max(0, static_cast<int>(std::floor(g.x)) - r);
        const int j1 = std::min(flat.width - 1, static_cast<int>(std::ceil(g.x)) + r);
        double topSum = 0, footSum = 0;
        int topCount = 0, footCount = 0;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const double d = std::hypot(j - g.x, i - g.y);
                // The top is tested first, so a sample is never in both sums; those between top
                // and footInner, on the flank, join neither.
                if (d <= g.top) {
                    topSum += flat.at(i, j);
                    ++topCount;
                } else if (d >= g.footInner && d <= g.footOuter) {
                    footSum += flat.at(i, j);
                    ++footCount;
                }
            }
        if (topCount > 0 && footCount > 0)
            heights.push_back(topSum / topCount - footSum / footCount);
    }
    return medianInPlace(heights);
}

double latticeAmplitude(const HeightMap& map, const std::vector<LatticeWave>& waves)
{
    if (!map.valid() || waves.empty())
        return 0.0;
    const HeightMap flat = levelled(map);
    constexpr double PI = 3.14159265358979323846;
    double sum = 0;
    for (const LatticeWave& wave : waves) {
        std::complex<double> total = 0;
        for (int i = 0; i < flat.height; ++i) {
            // Each sample's phase taken afresh (in whole turns first), so that no error builds up along a row.
            std::complex<double> row = 0;
            for (int j = 0; j < flat.width; ++j)
                row += flat.at(i, j) * std::polar(1.0, -2 * PI * std::fmod(wave.x * j + wave.y * i, 1.0));
            total += row;
        }
        // A real wave of amplitude A puts only A/2 per sample into this one frequency, hence the
        // 2: A = 3 over 100 samples and whole cycles sums to 150, and 2 * 150 / 100 = 3. The
        // absolute value drops the phase, so a shifted lattice scores the same.
        sum += 2.0 * std::abs(total) / static_cast<double>(flat.count());
    }
    return sum / static_cast<double>(waves.size());
}

double medianStepHeight(const HeightMap& map, const std::vector<int>& terrace, const std::vector<unsigned char>& side)
{
    if (!map.valid() || terrace.size() != map.count() || side.size() != map.count())
        return 0.0;
    const HeightMap flat = levelled(map);
    std::map<int, std::vector<double>> lowerEdge, upperEdge;  // by terrace number
    for (std::size_t n = 0; n < flat.count(); ++n) {
        if (side[n] == 1)
            lowerEdge[terrace[n]].push_back(flat.samples[n]);
        else if (side[n] == 2)
            upperEdge[terrace[n]].push_back(flat.samples[n]);
    }
    std::vector<double> steps;
    // Terrace t is paired with t - 1, so the lowest one has no step. A lower edge at 7.0 on
    // terrace 3 and an upper edge at 5.5 on terrace 2 give 1.5.
    for (auto& entry : lowerEdge) {
        auto below = upperEdge.find(entry.first - 1);
        if (below == upperEdge.end())
            continue;
        // Each list serves a single step, so it does not matter if the median reorders it.
        steps.push_back(medianInPlace(entry.second) - medianInPlace(below->second));
    }
    return medianInPlace(steps);
}

}  // namespace quality
