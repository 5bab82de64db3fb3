#include "cleaning/destripe/RowAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cleaning/RobustStats.h"
#include "cleaning/RowProfile.h"
#include "cleaning/destripe/CommonProfile.h"
#include "cleaning/destripe/FeatureMask.h"
#include "cleaning/destripe/Pack.h"
#include "cleaning/destripe/ProfileShapes.h"

namespace cleaning {

namespace {

// Per row i >= 1: the line a_i + b_i (j - centre) that best fits the
// differences to row i-1, over the samples that neither row has masked
// (each weighed by how much both rows count it as background), with the
// differences far from the row's median left out; and the standard error
// of a_i.
struct RowSteps {
    std::vector<double> offset, slope, error;
};

// Row i's differences to row i-1 (i >= 1), each row first less its tilt
// tilts[i] (j - centre) when tilts are given: the differences of the
// untilted map, number for number, without a copy of it.
void rowDifferences(const HeightMap& map, int i, const std::vector<double>* tilts, double* out)
{
    const int w = map.width, whole = w - w % static_cast<int>(PACK);
    const double *z = map.row(i), *above = map.row(i - 1);
    // PACK columns at a time, each worked out as the loop after it does.
    Pack here, there;
    if (tilts == nullptr) {
        for (int j = 0; j < whole; j += static_cast<int>(PACK)) {
            loadPack(here, z + j);
            loadPack(there, above + j);
            storePack(out + j, here - there);
        }
        for (int j = whole; j < w; ++j)
            out[j] = z[j] - above[j];
        return;
    }
    const double centre = 0.5 * (w - 1), tilt = (*tilts)[i], tiltAbove = (*tilts)[i - 1];
    Pack x;
    for (std::size_t k = 0; k < PACK; ++k)
        x[k] = static_cast<double>(k) - centre;
    for (int j = 0; j < whole; j += static_cast<int>(PACK), x += static_cast<double>(PACK)) {
        loadPack(here, z + j);
        loadPack(there, above + j);
        storePack(out + j, (here - tilt * x) - (there - tiltAbove * x));
    }
    for (int j = whole; j < w; ++j)
        out[j] = (z[j] - tilt * (j - centre)) - (above[j] - tiltAbove * (j - centre));
}

// One deviation for the whole scan: the differences between neighbouring
// rows about each row's median (all columns, whatever a fit then uses), over
// whole row pairs spread over the scan (all of them in a small scan).
// stepMedians: those medians (rowStepMedians) when known, for the map without tilts.
// spread: room for the differences, kept by the caller between calls.
double rowDifferenceSpread(const HeightMap& map, const std::vector<double>* tilts,
                           const std::vector<double>* stepMedians, const RowOptions& options,
                           std::vector<double>& spread)
{
    const int w = map.width;
    const std::vector<int> rows = spreadPicks(1, map.height - 1, static_cast<std::size_t>(w));
    spread.resize(rows.size() * static_cast<std::size_t>(w));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int i = rows[r];
        double* row = spread.data() + r * static_cast<std::size_t>(w);
        rowDifferences(map, i, tilts, row);
        const double m = stepMedians != nullptr ? (*stepMedians)[i] : medianOf(row, static_cast<std::size_t>(w));
        for (int j = 0; j < w; ++j)
            row[j] -= m;
    }
    // Samples are whole height units: below half a unit, spread is rounding.
    return std::max(robustSigmaInPlace(spread), options.noiseFloor);
}

// A biweight pass's sums are taken in LANES lanes, lane l summing samples l,
// l + LANES, l + 2 LANES, ..., and the lanes added last in a fixed order:
// fewer dependent additions than one sample after the other, and the same
// bits whatever the width of the build's vectors (a lane is a place in a
// pack, the packs of a group of LANES samples side by side).
constexpr std::size_t LANES = 4;
constexpr std::size_t PACKS = LANES / PACK;
static_assert(LANES % PACK == 0, "a group of lanes is whole packs");

// The samples of one row pair's fit, padded to whole groups of LANES (the
// padding weighs nothing).
struct FitSamples {
    std::vector<double> x, d, q;
    std::size_t count = 0;

    // Room for up to `most` samples.
    explicit FitSamples(std::size_t most)
    {
        const std::size_t size = (most + LANES - 1) / LANES * LANES;
        for (std::vector<double>* v : {&x, &d, &q})
            v->assign(size, 0.0);
    }
    void clear() { count = 0; }
    void add(double at, double difference, double quality)
    {
        x[count] = at;
        d[count] = difference;
        q[count] = quality;
        ++count;
    }
    // Another's samples after these.
    void append(const FitSamples& other)
    {
        const std::size_t n = other.count;
        std::copy(other.x.begin(), other.x.begin() + n, x.begin() + count);
        std::copy(other.d.begin(), other.d.begin() + n, d.begin() + count);
        std::copy(other.q.begin(), other.q.begin() + n, q.begin() + count);
        count += n;
    }
    std::size_t padded() const { return (count + LANES - 1) / LANES * LANES; }
    void padWithNothing()
    {
        for (std::size_t k = count; k < padded(); ++k)
            x[k] = d[k] = q[k] = 0.0;
    }
};

// The sum of the samples' places x: each x is a column less the row's
// centre, a whole or half number, so every partial sum is a multiple of a
// half far below 2^53 and exact: the same bits in any order, here two
// packs at a time rather than one sample after the other.
double sumOfPlaces(const FitSamples& s)
{
    Pack first{}, second{};
    std::size_t k = 0;
    for (; k + 2 * PACK <= s.count; k += 2 * PACK) {
        Pack a, b;
        loadPack(a, &s.x[k]);
        loadPack(b, &s.x[k + PACK]);
        first += a;
        second += b;
    }
    double sum = 0;
    for (; k < s.count; ++k)
        sum += s.x[k];
    for (std::size_t l = 0; l < PACK; ++l)
        sum += first[l] + second[l];
    return sum;
}

// The sums of one pass of the biweight fit about the line a + b x.
struct BiweightSums {
    double n = 0, sx = 0, sxx = 0, sd = 0, sxd = 0, ss = 0;
};

// One sum's lanes, as packs side by side.
struct LaneSums {
    Pack pack[PACKS] = {};
    double lane(std::size_t l) const { return pack[l / PACK][l % PACK]; }
    double total() const { return (lane(0) + lane(1)) + (lane(2) + lane(3)); }
};
static_assert(LANES == 4, "total() adds four lanes");

// Each sample's weight q (1 - u^2)^2 with u = r / reach, r = d - a - b x,
// and its products with x, x^2, d, x d and r^2, summed; samples where
// u^2 >= 1 take no part. Without the slope only n, sd and ss are summed.
// Without the slope, b is 0 and r = d - a: b x is a zero, whose sign r
// enters only through u^2 and r^2, so x is not read at all.
template <bool WithSlope>
BiweightSums biweightSumsOf(const FitSamples& s, double a, double b, double reach)
{
    // u by a product, not a quotient: a division a pack costs several times
    // as much as everything else a sample takes.
    const double inverse = 1 / reach;
    LaneSums n, sx, sxx, sd, sxd, ss;
    for (std::size_t k = 0; k < s.padded(); k += LANES)
        for (std::size_t p = 0; p < PACKS; ++p) {
            Pack x{}, d, q;
            if (WithSlope)
                loadPack(x, &s.x[k + p * PACK]);
            loadPack(d, &s.d[k + p * PACK]);
            loadPack(q, &s.q[k + p * PACK]);
            const Pack r = WithSlope ? d - a - b * x : d - a;
            const Pack u = r * inverse;
            const PackBits taken = ~(u * u >= 1);
            const Pack weight = (Pack)((PackBits)(q * (1 - u * u) * (1 - u * u)) & taken);
            n.pack[p] += weight;
            sd.pack[p] += weight * d;
            ss.pack[p] += weight * r * r;
            if (WithSlope) {
                sx.pack[p] += weight * x;
                sxx.pack[p] += weight * x * x;
                sxd.pack[p] += weight * x * d;
            }
        }
    return {n.total(), sx.total(), sxx.total(), sd.total(), sxd.total(), ss.total()};
}

BiweightSums biweightSums(const FitSamples& s, double a, double b, double reach, bool withSlope)
{
    return withSlope ? biweightSumsOf<true>(s, a, b, reach) : biweightSumsOf<false>(s, a, 0.0, reach);
}

// The line a + b x fitted to one row pair's samples, and the standard error of a.
struct StepFit {
    double a = 0, b = 0, error = 0;
};

// Started from the median `start` and refined by a Tukey biweight fit, whose
// weights fall smoothly to zero beyond options.stepClip deviations: where
// features (or their tails) fill much of the two rows the fit moves from the
// median to the densest differences, and every step of it follows the data
// smoothly (a tiny change of the scan moves the result a tiny amount).
// Passes stop once one moves the line by at most options.stepSettled
// deviations at either end of the row (reach: the largest |x|), a move far
// below anything the results are read to.
StepFit fitLine(FitSamples& s, double start, double sigma, double reach, bool withSlope, const RowOptions& options)
{
    s.padWithNothing();
    StepFit fit;
    fit.a = start;
    fit.error = sigma / std::sqrt(static_cast<double>(s.count));
    double& a = fit.a;
    double& b = fit.b;
    const double clip = options.stepClip * sigma, settled = options.stepSettled * sigma;
    for (int pass = 0; pass < options.stepPasses; ++pass) {
        const BiweightSums sums = biweightSums(s, a, b, clip, withSlope);
        const double n = sums.n, sx = sums.sx, sxx = sums.sxx, sd = sums.sd, sxd = sums.sxd, ss = sums.ss;
        if (n < 1)
            break;
        const double det = n * sxx - sx * sx, was = a, wasSlope = b;
        if (withSlope && det > 1e-9 * n * sxx) {
            a = (sd * sxx - sx * sxd) / det;
            b = (n * sxd - sx * sd) / det;
        } else {
            a = sd / n;
            b = 0;
        }
        fit.error = std::sqrt(std::max(ss / n, 1e-18)) / std::sqrt(n);
        if (std::fabs(a - was) + std::fabs(b - wasSlope) * reach <= settled)
            break;
    }
    return fit;
}

// Which fits one sweep down the rows makes: over all the columns, and over
// each half of them (the left one, 2 j < w, and the right one).
struct Sweep {
    bool whole = false, wholeSlope = false;
    bool halves = false, halvesSlope = false;
};

struct SweepSteps {
    RowSteps whole, left, right;
};

// The medians that start the halves' fits of one map, worked out by the
// first sweep that fits the halves and taken by the next one over the same
// samples (the median is that of the samples, whatever the fit then does).
struct HalfMedians {
    std::vector<double> left, right;
    bool known = false;
};

// The row steps of the map (less `tilts`, when given) over all columns and
// over either half, as a sweep asks: each row pair's differences are taken
// once, and each half's samples gathered once for every fit that uses them
// (those of all columns are the left half's followed by the right half's).
// sigma: rowDifferenceSpread(map, tilts, ...), which the fits of one map share.
// stepMedians (for the map without tilts, or null) give the median of a row
// pair fitted over all its columns. medians (for the map without tilts, or
// null): the halves' medians, taken when known and kept when not. lines
// (or null): the halves' lines fitted over the same samples of the map
// without tilts; the fits of the map less `tilts` start from them, less the
// tilts, at the middle of each half's samples, instead of from a median.
SweepSteps sweepRowSteps(const HeightMap& map, const std::vector<double>* tilts, double sigma,
                         const std::vector<float>& weights, const Sweep& sweep, const RowOptions& options,
                         const std::vector<double>* stepMedians, HalfMedians* medians,
                         const SweepSteps* lines = nullptr)
{
    const int w = map.width, h = map.height, split = (w + 1) / 2;
    const double centre = 0.5 * (w - 1);
    auto rowSteps = [h](bool made) {
        RowSteps steps;
        if (made)
            steps = {std::vector<double>(h, 0.0), std::vector<double>(h, 0.0), std::vector<double>(h, 0.0)};
        return steps;
    };
    SweepSteps out{rowSteps(sweep.whole), rowSteps(sweep.halves), rowSteps(sweep.halves)};
    const bool medianKnown = medians != nullptr && medians->known;
    if (medians != nullptr && !medianKnown && sweep.halves) {
        medians->left.assign(h, 0.0);
        medians->right.assign(h, 0.0);
    }
    FitSamples whole(w), left(split), right(w - split);
    std::vector<double> all(w);
    const std::size_t least = static_cast<std::size_t>(options.minSamples);
    // Every sample is written at the next place, which moves on only for
    // those both rows count (no branch on the weights).
    // Where both rows count all of PACK neighbours (most of a row, away from
    // the features) they are stored a pack at a time, as they stand (the
    // places are whole or half numbers: stepping them by PACK is exact).
    auto gather = [&](FitSamples& s, const float* w0, const float* w1, int from, int to) {
        double *x = s.x.data(), *d = s.d.data(), *q = s.q.data();
        std::size_t count = 0;
        auto one = [&](int j) {
            x[count] = j - centre;
            d[count] = all[j];
            q[count] = static_cast<double>(w0[j]) * w1[j];
            count += (w0[j] > 0) & (w1[j] > 0);
        };
        Pack place;
        for (std::size_t k = 0; k < PACK; ++k)
            place[k] = (from + static_cast<int>(k)) - centre;
        int j = from;
        for (; j + static_cast<int>(PACK) <= to; j += static_cast<int>(PACK), place += static_cast<double>(PACK)) {
            FloatPack a, b;
            std::memcpy(&a, w0 + j, sizeof a);
            std::memcpy(&b, w1 + j, sizeof b);
            const Pack upper = __builtin_convertvector(a, Pack), lower = __builtin_convertvector(b, Pack);
            const PackBits both = (upper > 0) & (lower > 0);
            bool every = true;
            for (std::size_t k = 0; k < PACK; ++k)
                every = every && both[k] != 0;
            if (!every) {
                for (int k = 0; k < static_cast<int>(PACK); ++k)
                    one(j + k);
                continue;
            }
            Pack difference;
            loadPack(difference, all.data() + j);
            storePack(x + count, place);
            storePack(d + count, difference);
            storePack(q + count, upper * lower);
            count += PACK;
        }
        for (; j < to; ++j)
            one(j);
        s.count = count;
    };
    // The row is all features: compare all of it.
    auto gatherEvery = [&](FitSamples& s, int from, int to) {
        s.clear();
        for (int j = from; j < to; ++j)
            s.add(j - centre, all[j], 1.0);
    };
    auto medianOfSamples = [](const FitSamples& s) { return medianOf(s.d.data(), s.count); };
    auto keep = [](RowSteps& steps, int i, const StepFit& fit) {
        steps.offset[i] = fit.a;
        steps.slope[i] = fit.b;
        steps.error[i] = fit.error;
    };
    for (int i = 1; i < h; ++i) {
        rowDifferences(map, i, tilts, all.data());
        const float* w0 = weights.data() + static_cast<std::size_t>(i - 1) * w;
        const float* w1 = weights.data() + static_cast<std::size_t>(i) * w;
        gather(left, w0, w1, 0, split);
        gather(right, w0, w1, split, w);
        if (sweep.whole) {
            if (left.count + right.count < least) {
                gatherEvery(whole, 0, w);
            } else {
                whole.clear();
                for (const FitSamples* part : {&left, &right})
                    whole.append(*part);
            }
            if (whole.count > 0) {
                // A median is that of the values, whatever their order: over
                // every column it is the row pair's step median.
                const double start = stepMedians != nullptr && whole.count == static_cast<std::size_t>(w)
                                         ? (*stepMedians)[i]
                                         : medianOfSamples(whole);
                keep(out.whole, i, fitLine(whole, start, sigma, centre, sweep.wholeSlope, options));
            }
        }
        if (!sweep.halves)
            continue;
        if (left.count < least)
            gatherEvery(left, 0, split);
        if (right.count < least)
            gatherEvery(right, split, w);
        for (int side = 0; side < 2; ++side) {
            FitSamples& s = side == 0 ? left : right;
            if (s.count == 0)
                continue;
            double start = 0;
            if (lines != nullptr && tilts != nullptr) {
                const RowSteps& line = side == 0 ? lines->left : lines->right;
                const double middle = sumOfPlaces(s) / static_cast<double>(s.count);
                start = line.offset[i] + (line.slope[i] - ((*tilts)[i] - (*tilts)[i - 1])) * middle;
            } else if (medianKnown) {
                start = side == 0 ? medians->left[i] : medians->right[i];
            } else {
                start = medianOfSamples(s);
                if (medians != nullptr)
                    (side == 0 ? medians->left : medians->right)[i] = start;
            }
            keep(side == 0 ? out.left : out.right, i, fitLine(s, start, sigma, centre, sweep.halvesSlope, options));
        }
    }
    if (medians != nullptr && sweep.halves)
        medians->known = true;
    return out;
}

// Each row's level from the first: the steps summed down the rows.
std::vector<double> summed(const std::vector<double>& steps)
{
    std::vector<double> profile(steps.size(), 0.0);
    for (std::size_t i = 1; i < steps.size(); ++i)
        profile[i] = profile[i - 1] + steps[i];
    return profile;
}

// Each row's mean over the columns before `split` and over those from it on.
struct HalfMeans {
    std::vector<double> left, right;
};

HalfMeans halfMeans(const HeightMap& map, int split)
{
    HalfMeans means{std::vector<double>(map.height, 0.0), std::vector<double>(map.height, 0.0)};
    // Each sum one sample after the other, as it always was; the sums of
    // both halves of two rows at once, four chains of additions side by side.
    const int w = map.width, rightCount = w - split, h = map.height;
    int i = 0;
    for (; i + 2 <= h; i += 2) {
        const double *z = map.row(i), *y = map.row(i + 1);
        double l = 0, r = 0, l2 = 0, r2 = 0;
        for (int j = 0; j < rightCount; ++j) {
            l += z[j];
            r += z[split + j];
            l2 += y[j];
            r2 += y[split + j];
        }
        for (int j = rightCount; j < split; ++j) {
            l += z[j];
            l2 += y[j];
        }
        means.left[i] = l / split;
        means.right[i] = r / rightCount;
        means.left[i + 1] = l2 / split;
        means.right[i + 1] = r2 / rightCount;
    }
    for (; i < h; ++i) {
        const double* z = map.row(i);
        double l = 0, r = 0;
        for (int j = 0; j < split; ++j)
            l += z[j];
        for (int j = split; j < w; ++j)
            r += z[j];
        means.left[i] = l / split;
        means.right[i] = r / rightCount;
    }
    return means;
}

// How far a row pair's fitted step follows the surface's own change between
// the two rows. A fit that leaves the features out still takes part of the
// background they leave between them (the tails of grains that cover much
// of the surface), and that part rises and falls with the features from row
// to row: step = artefact + coupling * change + the rest, where change is the
// row pair's mean difference less the artefact. Between the two halves of the
// columns the artefact cancels, in their steps as in their mean differences
// (an offset or a tilt moves a fit and a mean alike), so the coupling is the
// slope of the halves' step difference on their mean difference (a biweight
// line through the origin, options.couplingClip deviations wide: a few rows
// where one tall feature fills a half must not set it). Returns the share of
// (mean difference - step) to take off each step, coupling / (1 - coupling)
// (so that the artefact is kept whole), faded in with how surely it stands
// out of its own error, and faded out between
// options.couplingFull and options.couplingNone: a fit that follows the
// surface that closely (a lattice, a rough surface, where nothing is left
// out) leaves too little apart from it to tell the surface by.
// stepGap[i], meanGap[i]: left less right, of the steps and of the mean differences.
double surfaceCoupling(const std::vector<double>& stepGap, const std::vector<double>& meanGap, const RowOptions& options)
{
    const std::size_t n = stepGap.size();
    if (n < 4)
        return 0.0;
    std::vector<double> residual(n - 1);
    double coupling = 0, spread = 0, sxxWeighted = 0;
    for (int pass = 0; pass < options.couplingPasses; ++pass) {
        for (std::size_t i = 1; i < n; ++i)
            residual[i - 1] = std::fabs(stepGap[i] - coupling * meanGap[i]);
        spread = 1.4826 * medianInPlace(residual);
        const double reach = options.couplingClip * spread;
        if (!(reach > 0))
            break;
        double sxy = 0, sxx = 0;
        for (std::size_t i = 1; i < n; ++i) {
            const double u = (stepGap[i] - coupling * meanGap[i]) / reach;
            if (u * u >= 1)
                continue;
            const double weight = (1 - u * u) * (1 - u * u);
            sxy += weight * meanGap[i] * stepGap[i];
            sxx += weight * meanGap[i] * meanGap[i];
        }
        coupling = sxx > 0 ? sxy / sxx : 0.0;
        sxxWeighted = sxx;
    }
    // How many standard errors the coupling stands from none: it is taken
    // whole from options.couplingSure of them on, less and less down to half that.
    const double sure = sxxWeighted > 0 && spread > 0 ? coupling / (spread / std::sqrt(sxxWeighted)) : 0.0;
    const double surely = std::clamp((2 * sure / options.couplingSure) - 1, 0.0, 1.0);
    const double close = std::clamp((options.couplingNone - coupling) / (options.couplingNone - options.couplingFull), 0.0, 1.0);
    return coupling > 0 && surely * close > 0 ? surely * close * coupling / (1 - coupling) : 0.0;
}

// How much of a profile of summed steps is taken: as row offsets that
// change from row to row (increments much above the noise, and uncorrelated:
// their second differences are as large as they are), as a slow drift (a
// smooth profile, the polynomial part), or not at all (nothing stands out of
// the noise). Each test fades in from options.verdictFade below its bar, so
// that a profile between the choices is taken in part.
struct ProfileShare {
    double rows = 0;   // share taken as row steps
    double drift = 0;  // share of the rest taken as drift
    double taken() const { return rows + (1 - rows) * drift; }
};

// apart: half the difference of the profiles of two halves of the columns
// (what the surface and the noise put into them, none of the rows), as long
// as the profile. The bend left once apart's bend is taken off is judged
// against apartBar times apart's bend, or, againstWander, against the errors'
// wander (options.driftWanderShared times it) and the wander of the
// increments left beside the drift (options.driftWanderSurface times it).
ProfileShare judgeProfile(const std::vector<double>& profile, const std::vector<double>& error, int degree,
                          int planeDegree, bool rowsAllowed, const RowOptions& options, std::vector<double>* drift,
                          const std::vector<double>& apart, double apartBar, bool againstWander = false)
{
    ProfileShare share;
    const std::size_t n = profile.size();
    if (n < 4)
        return share;
    const double fade = options.verdictFade;
    auto ramp = [fade](double ratio) { return std::clamp((ratio - (1 - fade)) / fade, 0.0, 1.0); };
    *drift = polynomialFit(profile, degree);
    double incr = 0, second = 0, noise = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double e = (profile[i] - (*drift)[i]) - (profile[i - 1] - (*drift)[i - 1]);
        incr += e * e;
        noise += error[i] * error[i];
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double r = profile[i] - (*drift)[i];
        const double s = r - 0.5 * ((profile[i - 1] - (*drift)[i - 1]) + (profile[i + 1] - (*drift)[i + 1]));
        second += s * s;
    }
    incr /= (n - 1);
    noise /= (n - 1);
    second /= (n - 2);
    // Row steps: increments well above the noise (RMS 4 times), and white.
    const double steps = noise > 0 ? ramp(incr / (options.stepPowerRatio * noise)) : incr > 0 ? 1.0 : 0.0;
    const double white = incr > 0 ? ramp(second / incr / options.whiteness) : 0.0;
    if (rowsAllowed)
        share.rows = steps * white;
    // The drift beyond what the plane takes (a straight line for the
    // offsets, a constant for the slopes), against the wander that summed
    // noise alone would show. For the offsets the two halves of the columns
    // tell it better: a surface's own row profile bends as a drift does
    // (grains over much of the surface leave row means that differ from row
    // to row by several times the noise), but it differs between the halves,
    // while a drift of the rows is the same in both. Half their difference
    // holds as much of the unshared parts and of the noise as the profile
    // does (as they are in this scan: a lattice's row steps, whose errors
    // are no random walk, wander far less than their errors tell) and none
    // of the drift: only the bend the halves share counts, the profile's less
    // the difference's, and it must stand out of the difference's.
    auto bendOf = [n, planeDegree](const std::vector<double>& p) {
        const std::vector<double> line = polynomialFit(p, planeDegree);
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += (p[i] - line[i]) * (p[i] - line[i]);
        return std::sqrt(sum / n);
    };
    if (apart.size() != n)
        return share;
    const double own = bendOf(polynomialFit(apart, degree));
    const double whole = bendOf(*drift);
    const double bend = std::sqrt(std::max(whole * whole - own * own, 0.0));
    double reference = 0;
    if (againstWander) {
        // Where the increments left beside the drift stand far above the errors
        // (a rough surface's own tilts change from row to row), summed they
        // wander as far as they are large: the shared bend must stand out of
        // that too. (The whole row's tilt also holds the step between its
        // halves' levels, which neither half's tilt sees: a rough surface's
        // wander of it counts as shared.)
        // It fades in from options.surfaceWanderFrom to options.surfaceWanderFull
        // of the row steps' bar (the veto's): below, the errors' wander
        // bounds the surface's too.
        const double above = noise > 0 ? incr / (options.stepPowerRatio * noise) : 0.0;
        const double surface =
            std::clamp((above - options.surfaceWanderFrom) / (options.surfaceWanderFull - options.surfaceWanderFrom), 0.0, 1.0);
        reference = std::max(options.driftWanderShared * std::sqrt(noise * n / 6.0),
                             surface * options.driftWanderSurface * std::sqrt(incr * n / 6.0));
    } else {
        reference = apartBar * std::max(own, options.noiseFloor / std::sqrt(static_cast<double>(n)));
    }
    share.drift = reference > 0 ? ramp(bend / reference) : bend > 0 ? 1.0 : 0.0;
    // Where row steps are not allowed (the tilts), steps that stand out of
    // the noise are the surface's: the sum of them is no drift. That veto
    // fades in above the bar, so that below it the drift is taken whole.
    if (!rowsAllowed) {
        const double veto = noise > 0 ? ramp((1 - fade) * incr / (options.stepPowerRatio * noise)) : incr > 0 ? 1.0 : 0.0;
        share.drift *= 1 - veto;
    }
    return share;
}

}  // namespace

void alignRows(HeightMap& map, const RowOptions& options, RemovalReport& report, RowCorrection* taken)
{
    const int h = map.height, w = map.width;
    if (h < 4)
        return;
    const std::vector<double> stepMedians = rowStepMedians(map);
    std::vector<double> scratch;  // room for a value per sample, used by one step after the other
    const std::vector<float> weights = backgroundWeights(map, stepMedians, options, scratch);
    for (float weight : weights)
        report.maskedSamples += weight <= 0;
    const bool withSlope = w >= options.minWidthForSlopes;
    const double rowSpread = rowDifferenceSpread(map, nullptr, &stepMedians, options, scratch);
    // The whole rows' steps and, where rows are tilted, the halves' tilts, in one sweep.
    Sweep first;
    first.whole = true;
    first.wholeSlope = withSlope;
    first.halves = withSlope;
    first.halvesSlope = true;
    HalfMedians halfMedians;
    const SweepSteps firstSteps =
        sweepRowSteps(map, nullptr, rowSpread, weights, first, options, &stepMedians, &halfMedians);
    const RowSteps& steps = firstSteps.whole;
    std::vector<double> offsets(h, 0.0), slopes(h, 0.0), slopeError(h, 0.0);
    const double sxx = static_cast<double>(w) * (static_cast<double>(w) * w - 1) / 12.0;
    for (int i = 1; i < h; ++i) {
        offsets[i] = offsets[i - 1] + steps.offset[i];
        slopes[i] = slopes[i - 1] + steps.slope[i];
        // The slope's error from the offset's: sigma / sqrt(sum x^2) against sigma / sqrt(n).
        slopeError[i] = steps.error[i] * std::sqrt(w / sxx);
    }
    std::vector<double> offsetDrift, slopeDrift;
    // Row tilts are taken as a slow drift only: a tilt that changes from row
    // to row at random is more likely the surface's than the scanner's. Its
    // test against the errors' wander misses a drift on a lattice; against
    // the halves' difference it takes a drift either test sees, with a
    // higher bar (a terrace's straight edges tilt both halves alike).
    // Against the errors' wander only the bend the halves share counts: the
    // grains' own tilts, summed, wander as a drift does (grains over 30 %
    // with scars, 256, seed 101: a drift of degree 12 taken whole, 0.32 of
    // the scan's error left by the scar stage raised to 0.998). Both tests
    // read the halves' difference as the whole row's unshared part: a half's
    // tilt, fitted over half the row, errs by sqrt(sum x^2) of the whole row
    // over the half's (about twice as much), so half the difference is
    // scaled by the whole row's noise over its own.
    ProfileShare slopeShare;
    std::vector<double> leftSlopes, rightSlopes;
    if (withSlope) {
        leftSlopes = summed(firstSteps.left.slope);
        rightSlopes = summed(firstSteps.right.slope);
        auto spreadOfX = [](int count) { return static_cast<double>(count) * (static_cast<double>(count) * count - 1) / 12.0; };
        const int split = (w + 1) / 2;
        const double apartScale =
            std::sqrt((1.0 / sxx) / (0.25 * (1.0 / spreadOfX(split) + 1.0 / spreadOfX(w - split))));
        std::vector<double> slopeApart(h), sameDrift;
        for (int i = 0; i < h; ++i)
            slopeApart[i] = apartScale * 0.5 * (leftSlopes[i] - rightSlopes[i]);
        slopeShare = judgeProfile(slopes, slopeError, options.driftDegree, 0, false, options, &slopeDrift, slopeApart,
                                  options.driftSharedTilts, true);
        slopeShare.drift = std::max(slopeShare.drift, judgeProfile(slopes, slopeError, options.driftDegree, 0, false,
                                                                   options, &sameDrift, slopeApart,
                                                                   options.driftSharedTilts)
                                                          .drift);
    }
    const double slopeTaken = slopeShare.drift;
    std::vector<double> slopeUsed(h, 0.0);
    if (slopeTaken > 0)
        for (int i = 0; i < h; ++i)
            slopeUsed[i] = slopeTaken * slopeDrift[i];
    // What the two halves of the columns do not agree on is the surface's
    // (a lattice's or a rough surface's own row profile), not the rows':
    // only the agreed part of the chosen correction is taken.
    const std::vector<double> slopeAgreed =
        slopeTaken > 0 ? commonPart(slopeUsed, leftSlopes, rightSlopes, 0, options.chanceMargin, 1.0) : slopeUsed;
    // Each half's offsets at its own centre, the agreed tilt taken first, and
    // half their difference, each less its own lattice part: what the surface
    // and the noise put into the row profile, none of the rows'.
    // Untilted, the halves' samples are those of their tilts' fits, and so
    // are the medians that start them.
    Sweep offsetsOnly;
    offsetsOnly.halves = true;
    const SweepSteps halfSteps =
        slopeTaken > 0
            ? sweepRowSteps(map, &slopeAgreed, rowDifferenceSpread(map, &slopeAgreed, nullptr, options, scratch),
                            weights, offsetsOnly, options, nullptr, nullptr, &firstSteps)
            : sweepRowSteps(map, nullptr, rowSpread, weights, offsetsOnly, options, nullptr, &halfMedians);
    std::vector<double> leftOffsets = summed(halfSteps.left.offset), rightOffsets = summed(halfSteps.right.offset);
    // The part of the steps that follows the surface's own change from row
    // to row is taken off every profile of them (a map one column wide has
    // no right half to tell it by).
    if (const int split = (w + 1) / 2; split < w) {
        const HalfMeans means = halfMeans(map, split);
        // Mean x of each half about the row's centre: a tilt taken moves a half's mean by it.
        const double leftX = 0.5 * (split - 1) - 0.5 * (w - 1), rightX = 0.5 * (split + w - 1) - 0.5 * (w - 1);
        std::vector<double> stepGap(h, 0.0), meanGap(h, 0.0), leftChange(h, 0.0), rightChange(h, 0.0);
        for (int i = 1; i < h; ++i) {
            const double tiltStep = slopeTaken > 0 ? slopeAgreed[i] - slopeAgreed[i - 1] : 0.0;
            leftChange[i] = means.left[i] - means.left[i - 1] - tiltStep * leftX;
            rightChange[i] = means.right[i] - means.right[i - 1] - tiltStep * rightX;
            stepGap[i] = halfSteps.left.offset[i] - halfSteps.right.offset[i];
            meanGap[i] = leftChange[i] - rightChange[i];
        }
        const double take = surfaceCoupling(stepGap, meanGap, options);
        report.rowSurfaceCoupling = take;
        if (take > 0) {
            const double leftShare = static_cast<double>(split) / w;
            double whole = 0, left = 0, right = 0;
            for (int i = 1; i < h; ++i) {
                // The whole row's mean difference, from its halves' (untilted: so are its steps).
                const double tiltStep = slopeTaken > 0 ? slopeAgreed[i] - slopeAgreed[i - 1] : 0.0;
                const double change = leftShare * (leftChange[i] + tiltStep * leftX) +
                                      (1 - leftShare) * (rightChange[i] + tiltStep * rightX);
                whole += take * (change - steps.offset[i]);
                left += take * (leftChange[i] - halfSteps.left.offset[i]);
                right += take * (rightChange[i] - halfSteps.right.offset[i]);
                offsets[i] -= whole;
                leftOffsets[i] -= left;
                rightOffsets[i] -= right;
            }
        }
    }
    // What the surface's own lattice puts into the row means stays.
    const std::vector<double> lattice = periodicPart(offsets, options);
    for (int i = 0; i < h; ++i)
        offsets[i] -= lattice[i];
    std::vector<double> apart(h);
    {
        const std::vector<double> la = periodicPart(leftOffsets, options), lb = periodicPart(rightOffsets, options);
        for (int i = 0; i < h; ++i)
            apart[i] = 0.5 * ((leftOffsets[i] - la[i]) - (rightOffsets[i] - lb[i]));
    }
    const ProfileShare offsetShare =
        judgeProfile(offsets, steps.error, options.driftDegree, 1, true, options, &offsetDrift, apart, options.driftShared);
    // Offsets, whether they change from row to row or drift smoothly, are
    // taken as the summed steps, of which the halves' agreement below keeps
    // what the rows share: drift continuous in scan time (a creep, a
    // settling transient) follows no polynomial of low degree.
    const double offsetTaken = offsetShare.taken();
    std::vector<double> offsetUsed(h, 0.0);
    for (int i = 0; i < h; ++i)
        offsetUsed[i] = offsetTaken * offsets[i];
    const double centre = 0.5 * (w - 1);
    // Summed differences wander: every row's small error is carried to all
    // rows below. Where the surface left between the features is flat (its
    // spread along a row no larger than from row to row), each row's own level
    // is known directly, without that wander: the median of its unmasked samples.
    // (Along a row of terraces or of a rough surface the spread is far larger.)
    if (offsetTaken > 0) {
        std::vector<double> level(h), spread, values(w);
        // The spread along the rows, as the whole map's deviations, over rows spread over the scan.
        const std::vector<int> spreadRows = spreadPicks(0, h, static_cast<std::size_t>(w));
        std::size_t nextSpread = 0;
        for (int i = 0; i < h; ++i) {
            // Every sample written at the next place, which moves on only for the background.
            const float* m = weights.data() + static_cast<std::size_t>(i) * w;
            const double* z = map.row(i);
            const double tilt = slopeUsed[i];
            std::size_t count = 0;
            for (int j = 0; j < w; ++j) {
                values[count] = z[j] - tilt * (j - centre);
                count += m[j] > 0;
            }
            if (count < static_cast<std::size_t>(std::max(options.minBackgroundSamples, w / options.backgroundShare))) {
                level.clear();  // too little background in some row
                break;
            }
            level[i] = medianOf(values.data(), count);
            if (nextSpread < spreadRows.size() && spreadRows[nextSpread] == i) {
                spread.push_back(robustSigmaAbout(values.data(), count, level[i]));
                ++nextSpread;
            }
        }
        // Taken whole while the spread along the rows is at most the row
        // differences', and less and less up to options.levelFade above it.
        const double direct =
            level.empty() ? 0.0
                          : std::clamp((1 + options.levelFade - medianInPlace(spread) / rowSpread) / options.levelFade, 0.0, 1.0);
        if (direct > 0) {
            for (int i = 0; i < h; ++i)
                offsetUsed[i] = direct * offsetTaken * level[i] + (1 - direct) * offsetUsed[i];
            report.rowLevelsDirect = true;
        }
    }
    // Of the offsets, too, only what the halves agree on is taken.
    if (offsetTaken > 0)
        offsetUsed = commonPart(offsetUsed, leftOffsets, rightOffsets, 1, options.chanceMargin, 1.0, &report.rowOffsetShare);
    report.rowStageSkipped = offsetTaken == 0 && slopeTaken == 0;
    report.driftOnly = !report.rowStageSkipped && offsetShare.rows == 0;
    report.driftDegree = report.driftOnly && slopeTaken > 0 ? options.driftDegree : 0;
    double mean = 0;
    for (double o : offsetUsed)
        mean += o;
    mean /= h;
    double sumSquares = 0;
    for (int i = 0; i < h; ++i) {
        sumSquares += (offsetUsed[i] - mean) * (offsetUsed[i] - mean);
        if (offsetUsed[i] == 0.0 && slopeAgreed[i] == 0.0)
            continue;
        ++report.rowsAligned;
        if (slopeAgreed[i] != 0.0)
            ++report.rowSlopesFitted;
    }
    report.rowOffsetRms = std::sqrt(sumSquares / h);
    RowCorrection correction(std::move(offsetUsed), std::move(slopeAgreed), w);
    if (taken != nullptr)
        *taken = std::move(correction);
    else
        correction.apply(map);
}

}  // namespace cleaning
