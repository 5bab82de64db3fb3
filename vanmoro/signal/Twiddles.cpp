#include "Twiddles.h"

#include "afm/KeptTables.h"
#include "afm/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VANMORO_AVX_TWIDDLES 1
#endif

namespace vanmoro {

namespace {

// Bound on |addition-formula value - libm value|: the table angles and theta
// itself are each within 2^-53 * pi of the exact multiple of 2 pi / N, the
// table values within an ulp of their cosines and sines, and the two products
// and their sum add three roundings; together below 2e-15. Taken four times over.
constexpr double TWIDDLE_ERROR = 8e-15;

// value rounded to float, when every number within TWIDDLE_ERROR of it
// rounds to the same float.
bool roundsSafely(double value, float* rounded)
{
    const float f = static_cast<float>(value);
    *rounded = f;
    return static_cast<float>(value - TWIDDLE_ERROR) == f && static_cast<float>(value + TWIDDLE_ERROR) == f;
}

struct AngleTable {
    std::vector<double> cosines;
    std::vector<double> sines;
};

// cos and sin of the angles of entries 0, step, 2 step, ... (size of them).
AngleTable angleTable(unsigned size, unsigned step, unsigned n)
{
    AngleTable table{std::vector<double>(size), std::vector<double>(size)};
    for (unsigned i = 0; i < size; ++i) {
        const double theta = twiddleAngle(i * step, 1.0, n);
        table.cosines[i] = std::cos(theta);
        table.sines[i] = std::sin(theta);
    }
    return table;
}

void fillDirectly(double sign, unsigned n, unsigned begin, unsigned end, float* re, float* im)
{
    for (unsigned t = begin; t < end; ++t) {
        const double theta = twiddleAngle(t, sign, n);
        re[t] = static_cast<float>(std::cos(theta));
        im[t] = static_cast<float>(std::sin(theta));
    }
}

// Entry t = coarse * fineSize + fine from the two tables by the addition
// formulas, or from std::cos and std::sin when it could round differently.
void fillEntry(const AngleTable& coarse, const AngleTable& fine, unsigned t, unsigned fineBits, double sign,
               unsigned n, float* re, float* im)
{
    const unsigned c = t >> fineBits, f = t & ((1u << fineBits) - 1);
    const double cosine = coarse.cosines[c] * fine.cosines[f] - coarse.sines[c] * fine.sines[f];
    const double sine = (coarse.sines[c] * fine.cosines[f] + coarse.cosines[c] * fine.sines[f]) * sign;
    if (!roundsSafely(cosine, &re[t]))
        re[t] = static_cast<float>(std::cos(twiddleAngle(t, sign, n)));
    if (!roundsSafely(sine, &im[t]))
        im[t] = static_cast<float>(std::sin(twiddleAngle(t, sign, n)));
}

#if defined(VANMORO_AVX_TWIDDLES)
// value rounded to float, four at a time, and the mask of the lanes that
// round safely in the sense of roundsSafely.
__attribute__((target("avx"))) inline int roundFourSafely(__m256d value, float* rounded)
{
    const __m256d error = _mm256_set1_pd(TWIDDLE_ERROR);
    const __m128 f = _mm256_cvtpd_ps(value);
    const __m128 below = _mm256_cvtpd_ps(_mm256_sub_pd(value, error));
    const __m128 above = _mm256_cvtpd_ps(_mm256_add_pd(value, error));
    _mm_storeu_ps(rounded, f);
    return _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(below, f), _mm_cmpeq_ps(above, f)));
}

// The same entries as fillEntry, four of one coarse row at a time, with the
// same double operations in the same order; a lane that might round
// differently is taken from libm as there.
__attribute__((target("avx"))) void fillRowsAvx(const AngleTable& coarse, const AngleTable& fine,
                                                unsigned fineBits, double sign, unsigned n, std::size_t rowBegin,
                                                std::size_t rowEnd, float* re, float* im)
{
    const unsigned fineSize = 1u << fineBits;
    const __m256d s = _mm256_set1_pd(sign);
    for (unsigned row = static_cast<unsigned>(rowBegin); row < rowEnd; ++row) {
        const __m256d cc = _mm256_set1_pd(coarse.cosines[row]), cs = _mm256_set1_pd(coarse.sines[row]);
        for (unsigned f = 0; f < fineSize; f += 4) {
            const unsigned t = row * fineSize + f;
            const __m256d fc = _mm256_loadu_pd(&fine.cosines[f]), fs = _mm256_loadu_pd(&fine.sines[f]);
            const __m256d cosine = _mm256_sub_pd(_mm256_mul_pd(cc, fc), _mm256_mul_pd(cs, fs));
            const __m256d sine = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(cs, fc), _mm256_mul_pd(cc, fs)), s);
            const int safeCosines = roundFourSafely(cosine, &re[t]);
            const int safeSines = roundFourSafely(sine, &im[t]);
            for (unsigned lane = 0; lane < 4; ++lane) {
                if (!(safeCosines >> lane & 1))
                    re[t + lane] = static_cast<float>(std::cos(twiddleAngle(t + lane, sign, n)));
                if (!(safeSines >> lane & 1))
                    im[t + lane] = static_cast<float>(std::sin(twiddleAngle(t + lane, sign, n)));
            }
        }
    }
}
#endif

}  // namespace

void fillTwiddles(unsigned k, double sign, unsigned count, float* re, float* im)
{
    fillTwiddlesOn(1, k, sign, count, re, im);
}

void fillTwiddlesOn(unsigned threads, unsigned k, double sign, unsigned count, float* re, float* im)
{
    const unsigned n = 1u << k;
    constexpr unsigned FINE_BITS = 9;
    const unsigned fineSize = 1u << FINE_BITS;
    if (count < (2u << FINE_BITS)) {
        fillDirectly(sign, n, 0, count, re, im);
        return;
    }
    // t = coarse * 2^FINE_BITS + fine: the angle of t is the sum of the two
    // table angles, for the forward sign; the inverse negates the sine.
    // Threads share out the rows of one coarse entry each.
    const unsigned coarseSize = (count + fineSize - 1) >> FINE_BITS;
    const AngleTable fine = angleTable(fineSize, 1, n);
    const AngleTable coarse = angleTable(coarseSize, fineSize, n);
    const afm::WorkerPool::Phase rows = {coarseSize, 4};
#if defined(VANMORO_AVX_TWIDDLES)
    // Whole rows only: count is then a multiple of fineSize.
    if (count % fineSize == 0 && __builtin_cpu_supports("avx")) {
        auto fill = [&](unsigned, std::size_t begin, std::size_t end) {
            fillRowsAvx(coarse, fine, FINE_BITS, sign, n, begin, end, re, im);
        };
        afm::WorkerPool::run(threads, &rows, 1, fill);
        return;
    }
#endif
    auto fill = [&](unsigned, std::size_t begin, std::size_t end) {
        const unsigned last = static_cast<unsigned>(std::min<std::size_t>(end * fineSize, count));
        for (unsigned t = static_cast<unsigned>(begin) * fineSize; t < last; ++t)
            fillEntry(coarse, fine, t, FINE_BITS, sign, n, re, im);
    };
    afm::WorkerPool::run(threads, &rows, 1, fill);
}

namespace {

afm::KeptTables<TwiddleStages>& kept()
{
    static afm::KeptTables<TwiddleStages> tables;
    return tables;
}

// Stages base->top+1 .. top added to what base holds (its stages shared,
// not copied), or null when their memory cannot be had. The top stage is
// filled as fillTwiddles fills it, each lower new stage copied from it.
std::shared_ptr<TwiddleStages> grown(const TwiddleStages* base, unsigned top, unsigned threads)
{
    auto tables = std::make_shared<TwiddleStages>();
    const unsigned from = base != nullptr ? base->top + 1 : 1;
    for (unsigned g = 1; g < from; ++g) {
        tables->cosines[g] = base->cosines[g];
        tables->sines[g] = base->sines[g];
        tables->negatedSines[g] = base->negatedSines[g];
    }
    for (unsigned g = from; g <= top; ++g) {
        tables->cosines[g] = afm::allocateTable<float>(std::size_t(1) << g);
        tables->sines[g] = afm::allocateTable<float>(std::size_t(1) << g);
        tables->negatedSines[g] = afm::allocateTable<float>(std::size_t(1) << g);
        if (!tables->cosines[g] || !tables->sines[g] || !tables->negatedSines[g])
            return nullptr;
    }
    tables->top = top;
    tables->bytes = twiddleBytesFor(top + 1);
    if (from > top)
        return tables;
    const unsigned k = top + 1, half = 1u << top;
    float* const re = tables->cosines[top].get();
    float* const im = tables->sines[top].get();
    fillTwiddlesOn(threads, k, 1.0, half, re, im);
    // Entry t of the top stage is entry t / 2^d of stage top-d whenever 2^d
    // divides t.
    auto spread = [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            std::size_t j = t;
            for (unsigned g = top;; --g) {
                if (g != top) {
                    tables->cosines[g].get()[j] = re[t];
                    tables->sines[g].get()[j] = im[t];
                }
                tables->negatedSines[g].get()[j] = -im[t];
                if ((j & 1) != 0 || g == from)
                    break;
                j >>= 1;
            }
        }
    };
    const afm::WorkerPool::Phase entries = {half, 16384};
    afm::WorkerPool::run(threads, &entries, 1, spread);
    return tables;
}

}  // namespace

std::shared_ptr<const TwiddleStages> keptTwiddles(unsigned k, unsigned threads)
{
    return kept().atLeast(k - 1, [&](const TwiddleStages* base, unsigned top) { return grown(base, top, threads); });
}

std::size_t keptTwiddleBytes()
{
    return kept().heldBytes();
}

std::size_t twiddleBytesFor(unsigned k)
{
    return k < 2 ? 0 : 3 * sizeof(float) * ((std::size_t(1) << k) - 2);
}

void releaseKeptTwiddles()
{
    kept().release();
}

}  // namespace vanmoro
