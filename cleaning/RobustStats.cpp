#include "cleaning/RobustStats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Kernels for four values at a time with AVX2, chosen at run time: the
// default build targets processors without it. AFM_ROBUST_STATS_PORTABLE
// leaves only the portable kernels (tests build them so on any machine).
#if (defined(__x86_64__) || defined(__i386__)) && !defined(AFM_ROBUST_STATS_PORTABLE)
#include <immintrin.h>
#define ROBUST_STATS_AVX2 __attribute__((target("avx2")))
#endif

namespace cleaning {

namespace {

// Below this many values a quickselect is as fast as bracketing them.
constexpr std::size_t BRACKETED = 300;

// A bracket's sample holds SAMPLE n^(2/3) of n values, and its ends lie
// MARGIN standard deviations of a sample rank beyond the wanted ranks. A
// narrow bracket misses one time in twenty on values in no order, one in a
// hundred in destripe's calls on the quality scenes (then a wider one
// follows), but keeps few values: measured on rows of 512 to 4096 whole
// counts, 2 beat 3, 1.25 and 1.5 did as well, and SAMPLE mattered little
// from 0.4 to 1.
constexpr double SAMPLE = 0.7;
constexpr double MARGIN = 2.0;

// How deep brackets may nest (each holds a small share of the values above it).
constexpr int DEPTH = 8;

// Values of two neighbouring ranks, lower <= upper <= lower + 1 (0-based).
struct Ranks {
    std::size_t lower, upper;
    double low, high;
};

// What one pass learned of the values against a bracket [bottom, top]: how
// many lie below it, equal its bottom, lie strictly inside (those are kept),
// equal its top, and how many of all are ordered at all (not NaN).
struct Split {
    std::size_t below = 0, atBottom = 0, inside = 0, atTop = 0, ordered = 0;
};

// The values a pass reads: the values themselves, or their distances from a
// centre, |v - centre|, computed exactly as a loop over them would.
struct Itself {
    double operator()(double v) const { return v; }
};
struct Distance {
    double centre;
    double operator()(double v) const { return std::fabs(v - centre); }
};
// Or the values less a constant, v - centre.
struct Shifted {
    double centre;
    double operator()(double v) const { return v - centre; }
};

// Places drawn at random, the same ones on every call (xorshift).
struct Draw {
    std::uint32_t state = 2463534242u;
    // One of 0 .. count - 1, for counts below 2^32.
    std::size_t below(std::size_t count)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<std::size_t>((static_cast<std::uint64_t>(state) * count) >> 32);
    }
};

// Scratch of each depth of nesting, kept by each thread between calls: a
// scan asks for thousands of medians of rows of the same length. What a
// median of a whole large scan needed is given back after it (KEPT doubles
// are 512 KiB; beyond that an allocation costs little beside the pass).
constexpr std::size_t KEPT = 1 << 16;

// The scratch of the partitions, beside those of the depths.
constexpr int PARTITION = DEPTH;

std::vector<double>* scratchBuffers()
{
    thread_local std::vector<double> buffers[DEPTH + 1];
    return buffers;
}

std::vector<double>& scratch(int depth) { return scratchBuffers()[depth]; }

void releaseLargeScratch()
{
    std::vector<double>* buffers = scratchBuffers();
    for (int depth = 0; depth <= PARTITION; ++depth)
        if (buffers[depth].capacity() > KEPT)
            std::vector<double>().swap(buffers[depth]);
}

// The plain selection: std::nth_element, and for the lower rank the largest
// of the values placed before the upper one. Reorders the values.
void selectRanks(double* v, std::size_t n, Ranks& r)
{
    std::nth_element(v, v + r.upper, v + n);
    r.high = v[r.upper];
    r.low = r.lower == r.upper ? r.high : *std::max_element(v, v + r.upper);
}

// Writes the values strictly inside (bottom, top) one after another from
// `inside`, without a branch: every value is written at the next place and
// the place moves on only for those inside; once `room` are kept the place
// stays at the last one (the count still says how many there were). The
// buffer holds room + 4 values.
template <class Value>
Split splitScalar(const double* v, std::size_t n, Value value, double bottom, double top, double* inside,
                  std::size_t room, std::size_t from = 0)
{
    Split s;
    for (std::size_t k = from; k < n; ++k) {
        const double x = value(v[k]);
        inside[std::min(s.inside, room)] = x;
        s.below += x < bottom;
        s.atBottom += x == bottom;
        s.inside += (x > bottom) & (x < top);
        s.atTop += x == top;
        s.ordered += x == x;
    }
    return s;
}

#if defined(ROBUST_STATS_AVX2)
bool haveAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// For each mask of four lanes, the 32-bit lanes that bring the chosen doubles
// to the front, in order, and the others after them, in order.
struct Compress {
    alignas(32) std::int32_t lanes[16][8];
    constexpr Compress() : lanes{}
    {
        for (int mask = 0; mask < 16; ++mask) {
            int out = 0;
            for (int chosen = 1; chosen >= 0; --chosen)
                for (int lane = 0; lane < 4; ++lane)
                    if (((mask >> lane) & 1) == chosen) {
                        lanes[mask][2 * out] = 2 * lane;
                        lanes[mask][2 * out + 1] = 2 * lane + 1;
                        ++out;
                    }
        }
    }
    ROBUST_STATS_AVX2 __m256d apply(int mask, __m256d x) const
    {
        const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[mask]));
        return _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(x), order));
    }
};

// Made by the compiler: ready before any constructor of static objects runs.
constexpr Compress compress;

ROBUST_STATS_AVX2 inline __m256d valuesOf(Itself, __m256d v, __m256d) { return v; }
ROBUST_STATS_AVX2 inline __m256d valuesOf(Distance, __m256d v, __m256d centre)
{
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(v, centre));
}
ROBUST_STATS_AVX2 inline __m256d valuesOf(Shifted, __m256d v, __m256d centre) { return _mm256_sub_pd(v, centre); }
inline double centreOf(Itself) { return 0.0; }
inline double centreOf(Distance d) { return d.centre; }
inline double centreOf(Shifted s) { return s.centre; }

ROBUST_STATS_AVX2 inline std::size_t sumOfLanes(__m256i lanes)
{
    alignas(32) std::uint64_t out[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), lanes);
    return static_cast<std::size_t>(out[0] + out[1] + out[2] + out[3]);
}

// The same pass, four values at a time: the comparisons are ordered and
// quiet (false for NaN), as the scalar ones; counts gather in lanes of
// 64-bit integers (a true comparison is all ones, -1).
template <class Value>
ROBUST_STATS_AVX2 Split splitAvx2(const double* v, std::size_t n, Value value, double bottom, double top, double* inside,
                                  std::size_t room)
{
    const __m256d b = _mm256_set1_pd(bottom), t = _mm256_set1_pd(top), c = _mm256_set1_pd(centreOf(value));
    __m256i below = _mm256_setzero_si256(), atBottom = below, atTop = below, ordered = below;
    std::size_t kept = 0, k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d x = valuesOf(value, _mm256_loadu_pd(v + k), c);
        const __m256d in = _mm256_and_pd(_mm256_cmp_pd(x, b, _CMP_GT_OQ), _mm256_cmp_pd(x, t, _CMP_LT_OQ));
        const int mask = _mm256_movemask_pd(in);
        _mm256_storeu_pd(inside + std::min(kept, room), compress.apply(mask, x));
        kept += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(mask)));
        below = _mm256_sub_epi64(below, _mm256_castpd_si256(_mm256_cmp_pd(x, b, _CMP_LT_OQ)));
        atBottom = _mm256_sub_epi64(atBottom, _mm256_castpd_si256(_mm256_cmp_pd(x, b, _CMP_EQ_OQ)));
        atTop = _mm256_sub_epi64(atTop, _mm256_castpd_si256(_mm256_cmp_pd(x, t, _CMP_EQ_OQ)));
        ordered = _mm256_sub_epi64(ordered, _mm256_castpd_si256(_mm256_cmp_pd(x, x, _CMP_ORD_Q)));
    }
    Split s = splitScalar(v, n, value, bottom, top, inside + std::min(kept, room), room - std::min(kept, room), k);
    s.below += sumOfLanes(below);
    s.atBottom += sumOfLanes(atBottom);
    s.inside += kept;
    s.atTop += sumOfLanes(atTop);
    s.ordered += sumOfLanes(ordered);
    return s;
}
#endif

template <class Value>
Split split(const double* v, std::size_t n, Value value, double bottom, double top, double* inside, std::size_t room)
{
#if defined(ROBUST_STATS_AVX2)
    if (haveAvx2())
        return splitAvx2(v, n, value, bottom, top, inside, room);
#endif
    return splitScalar(v, n, value, bottom, top, inside, room);
}

// Which values a partition puts in front: those below the pivot, or those
// not above it.
enum class Front { below, notAbove };

template <Front F>
bool inFront(double x, double p)
{
    return F == Front::below ? x < p : x <= p;
}

// Moves the values in front of p (inFront) to the front of [lo, hi) and
// returns where the others begin, without a branch on the values: each one
// is swapped to the end of the front part, which grows by one when it
// belongs there.
template <Front F>
std::size_t partitionScalar(double* v, std::size_t lo, std::size_t hi, double p)
{
    std::size_t i = lo;
    for (std::size_t j = lo; j < hi; ++j) {
        const double x = v[j];
        v[j] = v[i];
        v[i] = x;
        i += inFront<F>(x, p);
    }
    return i;
}

#if defined(ROBUST_STATS_AVX2)
// The same, four values at a time, reading them in order: those in front are
// written back from lo on (never past what was read), the others to a
// scratch buffer, copied after them at the end. No address that is read
// depends on the values, so the reads run ahead of the counting.
template <Front F>
ROBUST_STATS_AVX2 std::size_t partitionAvx2(double* v, std::size_t lo, std::size_t hi, double p)
{
    std::vector<double>& others = scratch(PARTITION);
    if (others.size() < hi - lo + 4)
        others.resize(hi - lo + 4);
    double* behind = others.data();
    const __m256d pivot = _mm256_set1_pd(p);
    std::size_t front = lo, count = 0, j = lo;
    for (; j + 4 <= hi; j += 4) {
        const __m256d x = _mm256_loadu_pd(v + j);
        const int mask = _mm256_movemask_pd(_mm256_cmp_pd(x, pivot, F == Front::below ? _CMP_LT_OQ : _CMP_LE_OQ));
        _mm256_storeu_pd(v + front, compress.apply(mask, x));
        _mm256_storeu_pd(behind + count, compress.apply(mask ^ 15, x));
        const std::size_t inFrontCount = static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(mask)));
        front += inFrontCount;
        count += 4 - inFrontCount;
    }
    for (; j < hi; ++j) {
        const double x = v[j];
        const bool inside = inFront<F>(x, p);
        v[front] = x;
        behind[count] = x;
        front += inside;
        count += !inside;
    }
    std::copy(behind, behind + count, v + front);
    return front;
}
#endif

template <Front F>
std::size_t partitionFront(double* v, std::size_t lo, std::size_t hi, double p)
{
#if defined(ROBUST_STATS_AVX2)
    if (haveAvx2())
        return partitionAvx2<F>(v, lo, hi, p);
#endif
    return partitionScalar<F>(v, lo, hi, p);
}

// Selects ranks of ordered values (no NaN) the caller may reorder, leaving
// them as std::nth_element would: the upper rank in its place, none larger
// before it and none smaller after. A quickselect whose partitions have no
// branch on the values (those of row data are unpredictable): the pivot is
// the median of three values from places drawn at random (fixed places fall
// in step with ordered values: the distances from the middle of values in
// order fall and rise, and their first, middle and last are the largest);
// values equal to the pivot go to the back, unless the pivot equals the one
// before (the smallest left), when they go to the front all at once, so that
// ties of whole counts cost a pass each, not one per value. Beyond the
// expected number of partitions (pivots that keep missing the middle),
// std::nth_element takes the rest.
void quickRanks(double* v, std::size_t n, Ranks& r)
{
    const std::size_t k = r.upper;
    std::size_t lo = 0, hi = n;
    // The values left of lo are at most all others; the last of them put
    // there (the run [dropLo, lo)) holds the largest.
    std::size_t dropLo = 0;
    Draw draw;
    bool floored = false;  // every value in [lo, hi) is at least floor
    double floor = 0;
    int partitions = 8;
    for (std::size_t m = n; m > 1; m /= 2)
        partitions += 2;
    while (hi - lo > 8) {
        if (--partitions == 0) {
            std::nth_element(v + lo, v + k, v + hi);
            break;
        }
        const double a = v[lo + draw.below(hi - lo)], b = v[lo + draw.below(hi - lo)], c = v[lo + draw.below(hi - lo)];
        const double p = std::max(std::min(a, b), std::min(std::max(a, b), c));
        if (floored && !(floor < p)) {
            // p is the smallest value left: take all its ties at once.
            const std::size_t j = partitionFront<Front::notAbove>(v, lo, hi, p);
            if (k < j) {  // [lo, j) are all p
                r.high = p;
                // The rank below is one of the ties too, or the largest of
                // those already set below them; a single rank is its own low.
                r.low = r.lower == r.upper || k > lo ? p : *std::max_element(v + dropLo, v + lo);
                return;
            }
            dropLo = lo;
            lo = j;
            continue;
        }
        const std::size_t i = partitionFront<Front::below>(v, lo, hi, p);
        if (k < i) {
            hi = i;
        } else {
            if (i > lo) {
                dropLo = lo;
                lo = i;
            }
            floored = true;
            floor = p;
        }
    }
    if (partitions > 0)  // the few left, put in order
        for (std::size_t i = lo + 1; i < hi; ++i) {
            const double x = v[i];
            std::size_t j = i;
            for (; j > lo && x < v[j - 1]; --j)
                v[j] = v[j - 1];
            v[j] = x;
        }
    r.high = v[k];
    if (r.lower == r.upper)
        r.low = r.high;
    else
        r.low = k > lo ? *std::max_element(v + lo, v + k) : *std::max_element(v + dropLo, v + lo);
}

// What a bracket made of the ranks: found them; missed them, though every
// value is ordered (no NaN), so that any exact selection gives them; or saw
// values that are not ordered, whose ranks only the plain selection defines.
enum class Outcome { found, ordered, unordered };

template <class Value>
Outcome bracketedRanks(const double* v, std::size_t n, Value value, Ranks& r, int depth);

// Selects ranks of ordered values the caller may reorder (its own scratch):
// by a bracket while there are many and the nesting allows, else by
// quickselect.
void nestedRanks(double* v, std::size_t n, Ranks& r, int depth)
{
    if (n < BRACKETED || depth >= DEPTH || bracketedRanks(v, n, Itself{}, r, depth) != Outcome::found)
        quickRanks(v, n, r);
}

bool allOrdered(const double* v, std::size_t n)
{
    std::size_t ordered = 0;
    for (std::size_t k = 0; k < n; ++k)
        ordered += v[k] == v[k];
    return ordered == n;
}

// The values of ranks r.lower and r.upper of value(v[k]), k < n, without
// reordering v: a spread sample gives two values that hold those ranks
// between them with near certainty (its ranks around the wanted ones, some
// standard deviations of a sample rank apart); one pass counts the values
// below the bracket and keeps those in it, and only those few are selected
// from (by a bracket of their own while they are many). The ranks are the
// values' own, so the result is what a selection over all of them gives, bit
// for bit. When the bracket missed (a sample not spread like the whole) or
// some value is not ordered, nothing is known but which of the two it was.
template <class Value>
Outcome bracketOnce(const double* v, std::size_t n, Value value, Ranks& r, int depth, double deviations)
{
    // A sample of about n^(2/3) values: the pass then keeps about n^(2/3)
    // too, so that selecting from the sample and from the kept values costs
    // less than the pass over all.
    const double count = static_cast<double>(n);
    const std::size_t sampleSize = std::max<std::size_t>(24, static_cast<std::size_t>(std::cbrt(count * count) * SAMPLE));
    const std::size_t stride = n / sampleSize;
    if (stride < 2)
        return allOrdered(v, n) ? Outcome::ordered : Outcome::unordered;
    std::vector<double>& buffer = scratch(depth);
    // One value from each stretch of `stride`, at a place that changes from
    // stretch to stretch (a stride could match a period of the scan).
    if (buffer.size() < sampleSize)
        buffer.resize(sampleSize);
    Draw draw;
    std::size_t ordered = 0;
    for (std::size_t k = 0; k < sampleSize; ++k) {
        const double x = value(v[k * stride + draw.below(stride)]);
        buffer[k] = x;
        ordered += x == x;
    }
    if (ordered != sampleSize)
        return Outcome::unordered;
    // A sample rank's standard deviation about the middle is sqrt(size) / 2.
    const double margin = 0.5 * deviations * std::sqrt(static_cast<double>(sampleSize));
    const double scale = static_cast<double>(sampleSize) / count;
    const std::size_t from = static_cast<std::size_t>(std::max(0.0, std::floor(static_cast<double>(r.lower) * scale - margin)));
    const std::size_t to = static_cast<std::size_t>(
        std::min(static_cast<double>(sampleSize - 1), std::ceil(static_cast<double>(r.upper) * scale + margin)));
    Ranks fromRank{from, from, 0, 0}, toRank{to - from, to - from, 0, 0};
    quickRanks(buffer.data(), sampleSize, fromRank);
    quickRanks(buffer.data() + from, sampleSize - from, toRank);  // those after `from` are not below it
    const double bottom = fromRank.high, top = toRank.high;
    const std::size_t room = 2 * static_cast<std::size_t>(static_cast<double>(to - from) / scale) + 64;
    if (buffer.size() < room + 4)
        buffer.resize(room + 4);
    Split s = split(v, n, value, bottom, top, buffer.data(), room);
    if (s.ordered != n)
        return Outcome::unordered;
    if (bottom == top)
        s.atTop = 0;
    // Ranks [0, below) lie below the bracket, then come the values equal to its
    // bottom, those inside, those equal to its top, and the rest above.
    const std::size_t firstInside = s.below + s.atBottom, firstAtTop = firstInside + s.inside, last = firstAtTop + s.atTop;
    if (s.inside > room || r.lower < s.below || r.upper >= last)
        return Outcome::ordered;
    const bool lowInside = r.lower >= firstInside && r.lower < firstAtTop;
    const bool highInside = r.upper >= firstInside && r.upper < firstAtTop;
    if (lowInside || highInside) {
        Ranks within{(lowInside ? r.lower : r.upper) - firstInside, (highInside ? r.upper : r.lower) - firstInside, 0, 0};
        nestedRanks(buffer.data(), s.inside, within, depth + 1);
        if (lowInside)
            r.low = within.low;
        if (highInside)
            r.high = within.high;
    }
    if (!lowInside)
        r.low = r.lower < firstInside ? bottom : top;
    if (!highInside)
        r.high = r.upper < firstInside ? bottom : top;
    return Outcome::found;
}

// A narrow bracket, and should it miss, one three times as wide: a miss then
// costs one more pass, not a quickselect over all the values.
template <class Value>
Outcome bracketedRanks(const double* v, std::size_t n, Value value, Ranks& r, int depth)
{
    const Outcome narrow = bracketOnce(v, n, value, r, depth, MARGIN);
    return narrow == Outcome::ordered ? bracketOnce(v, n, value, r, depth, 3 * MARGIN) : narrow;
}

// The median's ranks: the middle one, or the two middle ones of an even count.
Ranks middleOf(std::size_t n) { return Ranks{n % 2 == 1 ? n / 2 : n / 2 - 1, n / 2, 0, 0}; }

double middleValue(std::size_t n, const Ranks& r) { return n % 2 == 1 ? r.high : 0.5 * (r.low + r.high); }

// The median of values that may be reordered: bracketed while many, else
// by quickselect; values that are not ordered (NaN) give what the plain
// selection, std::nth_element, makes of them, as they always did.
double reorderedMedian(std::vector<double>& values)
{
    const std::size_t n = values.size();
    Ranks r = middleOf(n);
    const Outcome outcome = n >= BRACKETED ? bracketedRanks(values.data(), n, Itself{}, r, 0)
                                           : allOrdered(values.data(), n) ? Outcome::ordered : Outcome::unordered;
    if (outcome == Outcome::ordered)
        quickRanks(values.data(), n, r);
    else if (outcome == Outcome::unordered)
        selectRanks(values.data(), n, r);
    releaseLargeScratch();
    return middleValue(n, r);
}

// The median of value(v[k]) over k < n, v left as it is: what
// reorderedMedian gives for a copy of them. A copy is made only where a
// selection must reorder them (few values, or a bracket that missed).
template <class Value>
double untouchedMedian(const double* v, std::size_t n, Value value)
{
    if (n == 0)
        return 0.0;
    Ranks r = middleOf(n);
    Outcome outcome = n >= BRACKETED ? bracketedRanks(v, n, value, r, 0) : Outcome::ordered;
    if (outcome != Outcome::found) {
        thread_local std::vector<double> copy;
        copy.resize(n);
        for (std::size_t k = 0; k < n; ++k)
            copy[k] = value(v[k]);
        if (n < BRACKETED && !allOrdered(copy.data(), n))
            outcome = Outcome::unordered;
        if (outcome == Outcome::ordered)
            quickRanks(copy.data(), n, r);
        else
            selectRanks(copy.data(), n, r);
        if (copy.capacity() > KEPT)
            std::vector<double>().swap(copy);
    }
    releaseLargeScratch();
    return middleValue(n, r);
}

}  // namespace

std::vector<int> spreadPicks(int first, int count, std::size_t each)
{
    std::vector<int> picks;
    if (count <= 0)
        return picks;
    const std::size_t enough = std::max<std::size_t>((SPREAD_SAMPLES + each - 1) / std::max<std::size_t>(each, 1),
                                                     static_cast<std::size_t>(SPREAD_LEAST_PLACES));
    const int wanted = static_cast<int>(std::min<std::size_t>(enough, static_cast<std::size_t>(count)));
    if (wanted >= count) {
        for (int k = 0; k < count; ++k)
            picks.push_back(first + k);
        return picks;
    }
    Draw draw;
    for (int s = 0; s < wanted; ++s) {
        const auto from = static_cast<std::size_t>(static_cast<long long>(s) * count / wanted);
        const auto to = static_cast<std::size_t>(static_cast<long long>(s + 1) * count / wanted);
        picks.push_back(first + static_cast<int>(from + draw.below(to - from)));
    }
    return picks;
}

double medianOf(const double* values, std::size_t count) { return untouchedMedian(values, count, Itself{}); }

double medianLess(const double* values, std::size_t count, double shift)
{
    return untouchedMedian(values, count, Shifted{shift});
}

double robustSigmaAbout(const double* values, std::size_t count, double median)
{
    return 1.4826 * untouchedMedian(values, count, Distance{median});
}

double medianInPlace(std::vector<double>& values)
{
    return values.empty() ? 0.0 : reorderedMedian(values);
}

double robustSigmaInPlace(std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0;
    // Bracketed, neither median touches the values.
    Ranks centre = middleOf(n), spread = middleOf(n);
    if (n >= BRACKETED && bracketedRanks(values.data(), n, Itself{}, centre, 0) == Outcome::found &&
        bracketedRanks(values.data(), n, Distance{middleValue(n, centre)}, spread, 0) == Outcome::found) {
        releaseLargeScratch();
        return 1.4826 * middleValue(n, spread);
    }
    const double m = reorderedMedian(values);
    for (double& v : values)
        v = std::fabs(v - m);
    return 1.4826 * reorderedMedian(values);
}

}  // namespace cleaning
