// The radix-2 decimation-in-time FFT of a signal, in place and in float, with
// every operation rounded to float exactly as the step-by-step algorithm does:
// bit-reversal permutation, then stages g = 0 .. k-1 of butterflies of half
// size h = 2^g, where, from stage 1 on, the lower half of each butterfly is
// first multiplied by the twiddle W[j * N / 2h] (entry j of the stage's table).
//
// The same operations run in a cache-friendly order: blocks of BLOCK samples
// go through all their early stages while they sit in L1, and the later
// stages run a few at a time on gathered columns of the array. Multiplying by
// the twiddles inside the next stage's butterflies, and the inverse's
// division by N as a multiplication by 2^-k, round exactly as the separate
// steps do.
#include <cstring>
#include <memory>
#include <vector>

#include "FftKernels.h"
#include "vanmoro/signal/Signal1D.h"
#include "Twiddles.h"

namespace vanmoro {

namespace {

constexpr unsigned BLOCK_BITS = 11;  // 2^11 samples: 16 KiB, with their twiddles within L1
constexpr unsigned PASS_STAGES = 6;  // later stages per pass over the array
constexpr unsigned COLUMN = 16;      // samples per row of a gathered column block

// Twiddle tables of every stage in one array: the table of stage g (2^g
// entries W[j * 2^(k-1-g)]) starts at offset 2^g; the last stage's table is W itself.
// Entries 0 and 1 are never read; the storage is left uninitialised, since
// clearing it would be one more pass over a table the size of the signal.
struct StageTables {
    std::unique_ptr<float[]> re;
    std::unique_ptr<float[]> im;

    StageTables(unsigned k, double sign) : re(new float[std::size_t(1) << k]), im(new float[std::size_t(1) << k])
    {
        const unsigned half = 1u << (k - 1);
        fillTwiddles(k, sign, half, &re[half], &im[half]);
        for (unsigned g = 1; g + 1 < k; ++g) {
            const unsigned size = 1u << g, stride = 1u << (k - 1 - g);
            for (unsigned j = 0; j < size; ++j) {
                re[size + j] = re[half + j * stride];
                im[size + j] = im[half + j * stride];
            }
        }
    }
    const float* reOf(unsigned g, unsigned offset) const { return &re[(std::size_t(1) << g) + offset]; }
    const float* imOf(unsigned g, unsigned offset) const { return &im[(std::size_t(1) << g) + offset]; }
};

struct Plan {
    unsigned k;
    float scale;  // 0 forward; 2^-k for the inverse, applied in the last stage
    const StageTables& tables;

    bool isLast(unsigned g) const { return g + 1 == k; }
    // count runs of n butterflies of stage g, stride samples apart, with
    // the twiddles from entry offset of the stage's table.
    void butterflies(ComplexF* u, ComplexF* v, unsigned g, unsigned offset, unsigned n, unsigned count = 1,
                     unsigned stride = 0) const
    {
        if (scale > 0.0f && isLast(g))
            butterflyRunsScaled(u, v, tables.reOf(g, offset), tables.imOf(g, offset), n, count, stride, scale);
        else
            butterflyRuns(u, v, tables.reOf(g, offset), tables.imOf(g, offset), n, count, stride);
    }
};

// Stages 0 .. bits-1 of one block of 2^bits samples.
void blockStages(ComplexF* x, unsigned bits, const Plan& plan)
{
    const unsigned n = 1u << bits;
    if (bits == 1) {
        const ComplexF a = x[0] + x[1], b = x[0] - x[1];
        x[0] = plan.scale > 0.0f ? ComplexF(a.re * plan.scale, a.im * plan.scale) : a;
        x[1] = plan.scale > 0.0f ? ComplexF(b.re * plan.scale, b.im * plan.scale) : b;
        return;
    }
    firstTwoStages(x, n, plan.tables.reOf(1, 0), plan.tables.imOf(1, 0), plan.isLast(1) ? plan.scale : 0.0f);
    for (unsigned g = 2; g < bits; ++g) {
        const unsigned h = 1u << g;
        plan.butterflies(x, x + h, g, 0, h, n / (2 * h), 2 * h);
    }
}

// Stages g0 .. g0+s-1 on one column block: rows t = 0 .. 2^s-1 of COLUMN
// samples each, row t holding x[t * 2^g0 + column .. + COLUMN]. In stage
// g0 + r, rows t and t + 2^r of each group of 2^(r+1) rows form butterflies,
// and row t's twiddles start at entry (t mod 2^r) * 2^g0 + column.
void columnStages(ComplexF* rows, unsigned g0, unsigned s, unsigned column, const Plan& plan)
{
    const unsigned rowCount = 1u << s;
    for (unsigned r = 0; r < s; ++r) {
        const unsigned span = 1u << r;
        for (unsigned t = 0; t < span; ++t) {
            ComplexF* upper = rows + t * COLUMN;
            plan.butterflies(upper, upper + span * COLUMN, g0 + r, (t << g0) + column, COLUMN,
                             rowCount / (2 * span), 2 * span * COLUMN);
        }
    }
}

// One pass of stages g0 .. g0+s-1 over the whole array, column block by
// column block. The rows of a block lie 2^g0 samples apart, a power of two
// that would map them all onto the same cache sets: they are gathered into
// a contiguous buffer first.
void passStages(ComplexF* x, unsigned g0, unsigned s, const Plan& plan)
{
    const unsigned n = 1u << plan.k, stride = 1u << g0, rowCount = 1u << s;
    std::vector<ComplexF> rows(static_cast<std::size_t>(rowCount) * COLUMN);
    for (unsigned base = 0; base < n; base += stride * rowCount) {
        for (unsigned column = 0; column < stride; column += COLUMN) {
            for (unsigned t = 0; t < rowCount; ++t)
                std::memcpy(&rows[t * COLUMN], x + base + t * stride + column, COLUMN * sizeof(ComplexF));
            columnStages(rows.data(), g0, s, column, plan);
            for (unsigned t = 0; t < rowCount; ++t)
                std::memcpy(x + base + t * stride + column, &rows[t * COLUMN], COLUMN * sizeof(ComplexF));
        }
    }
}

void runStages(ComplexF* x, const Plan& plan)
{
    const unsigned blockBits = plan.k < BLOCK_BITS ? plan.k : BLOCK_BITS;
    for (unsigned b = 0; b < (1u << plan.k); b += 1u << blockBits)
        blockStages(x + b, blockBits, plan);
    // The later stages, spread evenly over as few passes as PASS_STAGES allows.
    const unsigned later = plan.k - blockBits;
    const unsigned passes = (later + PASS_STAGES - 1) / PASS_STAGES;
    for (unsigned p = 0, g = blockBits; p < passes; ++p) {
        const unsigned s = (later - (g - blockBits) + (passes - p) - 1) / (passes - p);
        passStages(x, g, s, plan);
        g += s;
    }
}

}  // namespace

unsigned Signal1D::log2Count() const
{
    // A power of two has a single bit set; the loop form of the definition
    // would run forever for counts above 2^31.
    if (count < 2 || (count & (count - 1)) != 0)
        return 0;
    unsigned k = 0;
    while ((1u << k) != count)
        ++k;
    return k;
}

void Signal1D::transform(signed char direction)
{
    const unsigned k = log2Count();
    if (k == 0 || samples == nullptr)
        return;
    const bool inverse = direction < 0;
    const StageTables tables(k, inverse ? -1.0 : 1.0);
    const Plan plan{k, inverse ? 1.0f / static_cast<float>(count) : 0.0f, tables};
    bitReversePermute(samples, k);
    runStages(samples, plan);
}

}  // namespace vanmoro
