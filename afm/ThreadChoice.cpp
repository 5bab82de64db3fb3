/*
 * Picks between one thread and the allowed number for each transform size, from recent times held
 * in small rings. pick() reads the estimates that record() feeds, so a choice whose times are not
 * recorded is never learnt from. Everything shared is a relaxed atomic: concurrent callers may see
 * a slightly mixed set of times, which sways only the choice.
 */
#include "afm/ThreadChoice.h"

#include <algorithm>

namespace afm {

namespace {

// Every transform tries both choices until each has this many times.
constexpr unsigned kFirstTimes = 2;
// The other choice is tried every kExplore x r calls, r its time over the
// faster one's, and at least every kExploreMost calls.
constexpr float kExplore = 32.0f;
constexpr float kExploreMost = 4096.0f;

}  // namespace

float ThreadChoice::Times::estimate() const
{
    const unsigned n = std::min(recorded.load(std::memory_order_relaxed), kKept);
    if (n == 0)
        return 0.0f;
    float sum = 0.0f, longest = 0.0f;
    for (unsigned i = 0; i < n; ++i) {
        const float t = seconds[i].load(std::memory_order_relaxed);
        sum += t;
        longest = std::max(longest, t);
    }
    // A lone time is returned as it is, since dropping it would divide by zero. Times 1, 1, 9, 1
    // give (12 - 9) / 3 = 1.
    return n == 1 ? sum : (sum - longest) / static_cast<float>(n - 1);
}

unsigned ThreadChoice::countIndex(unsigned threads)
{
    // Halving finds the power of two: 8 threads take three steps to index 3. The last index takes
    // all larger counts.
    unsigned index = 0;
    while (threads > 1 && index + 1 < kCounts) {
        threads >>= 1;
        ++index;
    }
    return index;
}

unsigned ThreadChoice::pick(unsigned k, unsigned allowed)
{
    if (allowed <= 1)
        return 1;
    if (k >= kSizes)
        return allowed;
    const Times& one = times[k][0];
    const Times& many = times[k][countIndex(allowed)];
    const unsigned oneTimes = one.recorded.load(std::memory_order_relaxed);
    const unsigned manyTimes = many.recorded.load(std::memory_order_relaxed);
    // With each call recorded in turn, this alternates allowed, 1, allowed, 1.
    if (oneTimes < kFirstTimes || manyTimes < kFirstTimes)
        return manyTimes <= oneTimes ? allowed : 1;
    const float single = one.estimate(), shared = many.estimate();
    const bool pays = shared < single;
    const float ratio = pays ? single / shared : shared / single;
    const unsigned period = static_cast<unsigned>(std::min(kExploreMost, kExplore * std::max(ratio, 1.0f)));
    // At 3 s against 1 s the period is 96, so the 96th call explores.
    const bool explore = calls[k].fetch_add(1, std::memory_order_relaxed) % period == period - 1;
    // Exploring flips the choice: the slower one runs for this call.
    return pays != explore ? allowed : 1;
}

void ThreadChoice::record(unsigned k, unsigned used, double seconds)
{
    if (k >= kSizes)
        return;
    Times& t = times[k][countIndex(used)];
    // The counter keeps growing; its remainder overwrites the oldest slot.
    const unsigned slot = t.recorded.fetch_add(1, std::memory_order_relaxed) % kKept;
    t.seconds[slot].store(static_cast<float>(seconds), std::memory_order_relaxed);
}

}  // namespace afm
