/*
 * Chooses between two running times per size, where 0 means not yet measured: allowed threads are
 * tried first, then one.
 */
#include "afm/ThreadChoice.h"

namespace afm {

unsigned ThreadChoice::pick(unsigned k, unsigned allowed)
{
    if (allowed <= 1 || k >= kSizes)
        return allowed <= 1 ? 1 : allowed;
    const unsigned n = calls[k].fetch_add(1, std::memory_order_relaxed);
    const float many = threads[k].load(std::memory_order_relaxed);
    const float one = oneThread[k].load(std::memory_order_relaxed);
    if (many == 0.0f)
        return allowed;
    if (one == 0.0f)
        return 1;
    const bool pays = many < one;
    // Inverts the choice when n is a multiple of 16, so the slower side's time stays current.
    return (n % 16 == 0) != pays ? allowed : 1;
}

void ThreadChoice::record(unsigned k, unsigned used, double seconds)
{
    if (k >= kSizes)
        return;
    std::atomic<float>& estimate = used > 1 ? threads[k] : oneThread[k];
    const float was = estimate.load(std::memory_order_relaxed);
    const float now = static_cast<float>(seconds);
    // An estimate of 4 ms followed by a run of 8 ms becomes 5 ms.
    estimate.store(was == 0.0f ? now : 0.75f * was + 0.25f * now, std::memory_order_relaxed);
}

}  // namespace afm
