#pragma once

// Include in exactly one source file of a binary: it replaces the global
// operator new and delete with versions that count the heap bytes held, so
// that the peak during one call can be measured.
#include <atomic>
#include <cstdlib>
#include <new>

namespace heapCount {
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
}  // namespace heapCount

void* operator new(std::size_t n) { return heapCount::allocateOrThrow(n); }
void* operator new[](std::size_t n) { return heapCount::allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return heapCount::countedAllocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return heapCount::countedAllocate(n); }
void operator delete(void* p) noexcept { heapCount::countedRelease(p); }
void operator delete[](void* p) noexcept { heapCount::countedRelease(p); }
void operator delete(void* p, std::size_t) noexcept { heapCount::countedRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { heapCount::countedRelease(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heapCount::countedRelease(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heapCount::countedRelease(p); }
