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
//
// From 2^15 samples the work is shared out among threads of our own pool:
// tile pairs of the bit reversal, blocks and column blocks. Each
// sample still goes through the same operations on the same values, so the
// bits do not depend on the number of threads.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "FftKernels.h"
#include "afm/ThreadChoice.h"
#include "afm/ThreadLimit.h"
#include "afm/WorkerPool.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/TransformThreads.h"
#include "Twiddles.h"

namespace vanmoro {

namespace {

constexpr unsigned BLOCK_BITS = 11;  // 2^11 samples: 16 KiB, with their twiddles within L1
constexpr unsigned PASS_STAGES = 6;  // later stages per pass over the array
constexpr unsigned COLUMN = 16;      // samples per row of a gathered column block
// From 2^THREADS_FROM samples threads pay (measured with the side-by-side
// benchmark, bench/RESULTS.md).
constexpr unsigned THREADS_FROM = 15;

// The kept tables (Twiddles.h) as one transform reads them: the inverse's
// sines are the negated forward ones.
struct Plan {
    unsigned k;
    float scale;  // 0 forward; 2^-k for the inverse, applied in the last stage
    const TwiddleStages& tables;

    const float* reOf(unsigned g, unsigned offset) const { return tables.cosines[g].get() + offset; }
    const float* imOf(unsigned g, unsigned offset) const
    {
        return (scale > 0.0f ? tables.negatedSines[g] : tables.sines[g]).get() + offset;
    }

    bool isLast(unsigned g) const { return g + 1 == k; }
    // count runs of n butterflies of stage g, stride samples apart, with
    // the twiddles from entry offset of the stage's table.
    void butterflies(ComplexF* u, ComplexF* v, unsigned g, unsigned offset, unsigned n, unsigned count = 1,
                     unsigned stride = 0) const
    {
        if (scale > 0.0f && isLast(g))
            butterflyRunsScaled(u, v, reOf(g, offset), imOf(g, offset), n, count, stride, scale);
        else
            butterflyRuns(u, v, reOf(g, offset), imOf(g, offset), n, count, stride);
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
    firstTwoStages(x, n, plan.reOf(1, 0), plan.imOf(1, 0), plan.isLast(1) ? plan.scale : 0.0f);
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
// Column blocks [begin, end) of passBlocks(...); threads share them out,
// each gathering into a buffer of its own.
unsigned passBlocks(unsigned k, unsigned g0, unsigned s)
{
    return (1u << k) / ((1u << g0) * (1u << s)) * ((1u << g0) / COLUMN);
}

void passStages(ComplexF* x, unsigned g0, unsigned s, const Plan& plan, std::size_t begin, std::size_t end)
{
    const unsigned stride = 1u << g0, rowCount = 1u << s;
    const unsigned columns = stride / COLUMN;
    // On each thread's stack (s <= PASS_STAGES): nothing is allocated once the samples change.
    ComplexF rows[(1u << PASS_STAGES) * COLUMN];
    for (unsigned block = static_cast<unsigned>(begin); block < end; ++block) {
        const unsigned base = block / columns * stride * rowCount, column = block % columns * COLUMN;
        for (unsigned t = 0; t < rowCount; ++t)
            std::memcpy(&rows[t * COLUMN], x + base + t * stride + column, COLUMN * sizeof(ComplexF));
        columnStages(rows, g0, s, column, plan);
        for (unsigned t = 0; t < rowCount; ++t)
            std::memcpy(x + base + t * stride + column, &rows[t * COLUMN], COLUMN * sizeof(ComplexF));
    }
}

// The bit reversal and all stages as phases for threads of the pool
// (afm/WorkerPool.h), or in order on the caller alone: the tile pairs of the
// bit reversal, the blocks of BLOCK samples, then the later stages, spread
// evenly over as few passes as PASS_STAGES allows, each pass's column blocks
// shared out.
void runStages(ComplexF* x, const Plan& plan, unsigned threads)
{
    const unsigned blockBits = plan.k < BLOCK_BITS ? plan.k : BLOCK_BITS;
    const unsigned blocks = 1u << (plan.k - blockBits);
    afm::WorkerPool::Phase phases[afm::WorkerPool::kMaxPhases];
    unsigned firstStage[afm::WorkerPool::kMaxPhases] = {}, stages[afm::WorkerPool::kMaxPhases] = {};
    unsigned count = 0;
    const unsigned tiles = bitReverseTiles(plan.k);
    phases[count++] = {tiles == 0 ? 1 : tiles, 8};
    phases[count++] = {blocks, 16};
    const unsigned later = plan.k - blockBits;
    const unsigned passes = (later + PASS_STAGES - 1) / PASS_STAGES;
    for (unsigned p = 0, g = blockBits; p < passes; ++p) {
        const unsigned s = (later - (g - blockBits) + (passes - p) - 1) / (passes - p);
        firstStage[count] = g;
        stages[count] = s;
        phases[count++] = {passBlocks(plan.k, g, s), 4};
        g += s;
    }
    auto body = [&](unsigned phase, std::size_t begin, std::size_t end) {
        if (phase == 0) {
            if (tiles == 0)
                bitReversePermute(x, plan.k);
            else
                bitReverseTileRange(x, plan.k, begin, end);
        } else if (phase == 1) {
            for (std::size_t b = begin; b < end; ++b)
                blockStages(x + (b << blockBits), blockBits, plan);
        } else {
            passStages(x, firstStage[phase], stages[phase], plan, begin, end);
        }
    };
    afm::WorkerPool::run(threads, phases, count, body);
}

// Each thread has its own: a program that runs transforms on several
// threads at once gives each its share of the cores.
unsigned& chosenThreadLimit()
{
    thread_local unsigned limit = 0;
    return limit;
}

}  // namespace

unsigned transformThreads(unsigned k)
{
    return afm::transformThreadCount(k, THREADS_FROM, chosenThreadLimit());
}

void setTransformThreadLimit(unsigned threads)
{
    chosenThreadLimit() = threads;
}

bool transformOnThreads(ComplexF* x, unsigned k, bool inverse, unsigned threads)
{
    // One block holds the whole signal below 2^(BLOCK_BITS+1) samples.
    if (k <= BLOCK_BITS)
        threads = 1;
    // The twiddle tables are the memory the transform takes; they are had
    // (kept from an earlier call, or made now) before any sample changes, or
    // the samples stay as they are.
    std::shared_ptr<const TwiddleStages> tables;
    try {
        tables = keptTwiddles(k, threads);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!tables)
        return false;
    const Plan plan{k, inverse ? 1.0f / static_cast<float>(1u << k) : 0.0f, *tables};
    // The work is handed out in small pieces as threads come free, so that
    // a thread the system holds back delays only its piece.
    runStages(x, plan, threads);
    return true;
}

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

bool Signal1D::transform(signed char direction)
{
    const unsigned k = log2Count();
    if (k == 0 || samples == nullptr)
        return true;
    // Threads where they pay now (afm/ThreadChoice.h), learnt from the times.
    static afm::ThreadChoice choice;
    return choice.run(k, transformThreads(k),
                      [&](unsigned threads) { return transformOnThreads(samples.get(), k, direction < 0, threads); });
}

}  // namespace vanmoro
