#include <gtest/gtest.h>

#include "ostrel/signal/FftKernel.h"
#include "ostrel/signal/Signal1D.h"
#include "ostrel/signal/TwiddlePlan.h"

// Every operator new of this test binary goes through these counters, so the
// peak of heap bytes held during one transform is measured, not assumed.
#include "CountingAllocator.h"

using namespace ostrel;

using heapCount::heldBytes;
using heapCount::peakBytes;

// The plan keeps the twiddle tables of the largest size transformed so far,
// under 16 bytes per sample of it, and serves every smaller size from them: a
// call that finds its tables allocates nothing that grows with the size, on
// one thread nothing at all (on several, the pool's note of the work to
// share, and its threads when they start); one that grows the plan only the
// plan's bookkeeping beside the tables. Released, nothing is held.
TEST(WorkingMemory, PlanHoldsUnder16BytesPerSampleOfTheLargestSize)
{
    fftkernel::fastestKernelSet();  // timed once, on a transform of its own
    fftkernel::TwiddlePlan::release();
    EXPECT_EQ(fftkernel::TwiddlePlan::heldBytes(), 0u);
    std::size_t largest = 0;
    for (unsigned k : {1u, 3u, 4u, 10u, 16u, 12u, 20u, 5u}) {
        const unsigned n = 1u << k;
        Signal1D s(n);
        const bool grows = fftkernel::workingBytes(k) > largest;
        for (signed char direction : {1, -1, 1}) {
            const long long before = heldBytes.load();
            peakBytes = before;
            s.transform(direction);
            const long long working = peakBytes.load() - before;
            if (fftkernel::threadsFor(k) > 1 || (grows && direction == 1 && largest < fftkernel::workingBytes(k)))
                EXPECT_LE(working, 16384) << "N=" << n << ": only bookkeeping";
            else
                EXPECT_EQ(working, 0) << "N=" << n << " direction " << int(direction) << ": the tables are held";
            largest = std::max(largest, fftkernel::workingBytes(k));
            EXPECT_EQ(fftkernel::TwiddlePlan::heldBytes(), largest) << "N=" << n;
        }
        EXPECT_LE(fftkernel::workingBytes(k), 16u * n) << "N=" << n;
    }
    EXPECT_EQ(fftkernel::workingBytes(20), 16u * (1u << 20) - 64);
    fftkernel::TwiddlePlan::release();
    EXPECT_EQ(fftkernel::TwiddlePlan::heldBytes(), 0u);
}
