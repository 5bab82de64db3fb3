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

// n bytes of block, after a header of header bytes holding n, counted.
void* counted(void* block, std::size_t n, std::size_t header)
{
    if (block == nullptr)
        return nullptr;
    *static_cast<std::size_t*>(block) = n;
    long long now = heldBytes += static_cast<long long>(n);
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + header;
}

// The block of p, its count given back.
void* uncounted(void* p, std::size_t header)
{
    void* block = static_cast<char*>(p) - header;
    heldBytes -= static_cast<long long>(*static_cast<std::size_t*>(block));
    return block;
}

void* countedAllocate(std::size_t n)
{
    return counted(std::malloc(n + kHeader), n, kHeader);
}

void countedRelease(void* p)
{
    if (p != nullptr)
        std::free(uncounted(p, kHeader));
}

// The same for alignments above 16 bytes (a signal's samples): the size
// sits in a header as long as the alignment.
void* countedAllocateAligned(std::size_t n, std::align_val_t alignment)
{
    const std::size_t header = static_cast<std::size_t>(alignment);
    return counted(std::aligned_alloc(header, (n + 2 * header - 1) / header * header), n, header);
}

void countedReleaseAligned(void* p, std::align_val_t alignment)
{
    if (p != nullptr)
        std::free(uncounted(p, static_cast<std::size_t>(alignment)));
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
void* operator new(std::size_t n, std::align_val_t a)
{
    if (void* p = heapCount::countedAllocateAligned(n, a))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return heapCount::countedAllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return heapCount::countedAllocateAligned(n, a);
}
void operator delete(void* p, std::align_val_t a) noexcept { heapCount::countedReleaseAligned(p, a); }
void operator delete[](void* p, std::align_val_t a) noexcept { heapCount::countedReleaseAligned(p, a); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { heapCount::countedReleaseAligned(p, a); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { heapCount::countedReleaseAligned(p, a); }
