#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "FftKernel.h"
#include "Signal1D.h"

// Every operator new of this test binary goes through these counters, so the
// peak of heap bytes held during one transform is measured, not assumed.
namespace {
std::atomic<long long> heldBytes{0};
std::atomic<long long> peakBytes{0};
constexpr std::size_t kHeader = 16;  // keeps the block 16-byte aligned

void* countedAllocate(std::size_t n)
{
    void* block = std::malloc(n + kHeader);
    if (block == nullptr)
        return nullptr;
    *static_cast<std::size_t*>(block) = n;
    long long now = heldBytes += static_cast<long long>(n);
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void countedRelease(void* p)
{
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - kHeader;
    heldBytes -= static_cast<long long>(*static_cast<std::size_t*>(block));
    std::free(block);
}

void* allocateOrThrow(std::size_t n)
{
    void* p = countedAllocate(n);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t n) { return allocateOrThrow(n); }
void* operator new[](std::size_t n) { return allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return countedAllocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return countedAllocate(n); }
void operator delete(void* p) noexcept { countedRelease(p); }
void operator delete[](void* p) noexcept { countedRelease(p); }
void operator delete(void* p, std::size_t) noexcept { countedRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { countedRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedRelease(p); }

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
