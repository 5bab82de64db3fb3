#include <gtest/gtest.h>

#include "ostrel/signal/FftKernel.h"
#include "ostrel/signal/Signal1D.h"

// Every operator new of this test binary goes through these counters, so the
// peak of heap bytes held during one transform is measured, not assumed.
#include "CountingAllocator.h"

using namespace ostrel;

using heapCount::heldBytes;
using heapCount::peakBytes;

// At most 28 bytes per sample on top of the signal, as the steps allow;
// nothing left allocated after the call.
TEST(WorkingMemory, TransformStaysWithin28BytesPerSample)
{
    for (unsigned k : {1u, 3u, 4u, 10u, 16u, 20u}) {
        const unsigned n = 1u << k;
        Signal1D s(n);
        for (signed char direction : {1, -1}) {
            const long long before = heldBytes.load();
            peakBytes = before;
            s.transform(direction);
            const long long working = peakBytes.load() - before;
            EXPECT_LE(working, 28LL * n) << "N=" << n;
            EXPECT_EQ(static_cast<std::size_t>(working), fftkernel::workingBytes(k)) << "N=" << n;
            EXPECT_EQ(heldBytes.load(), before) << "N=" << n;
        }
    }
}
