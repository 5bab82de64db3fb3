#include "ostrel/signal/TwiddlePlan.h"

#include "afm/KeptTables.h"
#include "afm/WorkerPool.h"

#include <cmath>

namespace ostrel::fftkernel {
namespace {

// The angle constant of the transform: on purpose not the full-precision pi.
constexpr double kAngle = 3.14159;
constexpr unsigned kLanePos[4] = {0, 2, 1, 3};

std::size_t stageBytes(unsigned g)
{
    return (std::size_t(1) << g) * 2 * sizeof(double);
}

afm::KeptTables<TwiddleStages>& kept()
{
    static afm::KeptTables<TwiddleStages> tables;
    return tables;
}

// Stages from .. k-1 added to what base holds (its stages shared, not
// copied), or null when their memory cannot be had.
std::shared_ptr<TwiddleStages> grown(const TwiddleStages* base, unsigned k, unsigned threads)
{
    auto tables = std::make_shared<TwiddleStages>();
    const unsigned from = base != nullptr ? base->top + 1 : 2;
    for (unsigned g = 2; g < from; ++g)
        tables->stage[g] = base->stage[g];
    tables->top = k - 1;
    for (unsigned g = from; g < k; ++g) {
        tables->stage[g] = afm::allocateTable<double>(std::size_t(2) << g);
        if (!tables->stage[g])
            return nullptr;
    }
    tables->bytes = TwiddlePlan::bytesFor(k);
    // One sincos per entry of the top stage, the angle evaluated left to
    // right as the transform states it, the division by N a product by 2^-k
    // (the same bits, N being a power of two). Entry i is entry i / 2^d of
    // stage top-d whenever 2^d divides i; stages below from are held already.
    const unsigned top = k - 1;
    const double perN = std::ldexp(1.0, -static_cast<int>(k));
    const std::size_t count = std::size_t(1) << top;
    double* out[TwiddleStages::kMaxStages] = {};
    for (unsigned g = from; g <= top; ++g)
        out[g] = tables->stage[g].get();
    auto fill = [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            double sine, cosine;
            ::sincos(((static_cast<double>(i) * 1.0) * 2.0) * kAngle * perN, &sine, &cosine);
            std::size_t j = i;
            for (unsigned g = top; g >= from; --g) {
                double* group = out[g] + (j >> 2) * 8;
                group[kLanePos[j & 3]] = cosine;
                group[4 + kLanePos[j & 3]] = sine;
                if ((j & 1) != 0 || g == from)
                    break;
                j >>= 1;
            }
        }
    };
    const afm::WorkerPool::Phase entries = {count, 4096};
    afm::WorkerPool::run(threads, &entries, 1, fill);
    return tables;
}

}  // namespace

std::shared_ptr<const TwiddleStages> TwiddlePlan::forSize(unsigned k, unsigned threads)
{
    return kept().atLeast(k - 1, [&](const TwiddleStages* base, unsigned top) { return grown(base, top + 1, threads); });
}

std::size_t TwiddlePlan::heldBytes()
{
    return kept().heldBytes();
}

std::size_t TwiddlePlan::bytesFor(unsigned k)
{
    std::size_t bytes = 0;
    for (unsigned g = 2; g < k; ++g)
        bytes += stageBytes(g);
    return bytes;
}

void TwiddlePlan::release()
{
    kept().release();
}

}  // namespace ostrel::fftkernel
