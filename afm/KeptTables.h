#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <sys/mman.h>

namespace afm {

// Room for count values of one stage's table, or null. Tables of 2 MiB and
// more are aligned to huge pages and offered to the kernel as such: fewer
// page faults on the first call, fewer TLB misses on every call.
template <class T>
std::shared_ptr<T> allocateTable(std::size_t count)
{
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    const std::size_t bytes = count * sizeof(T);
    const std::size_t alignment = bytes >= hugePage ? hugePage : 64;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, bytes) != 0)
        return nullptr;
    if (alignment == hugePage)
        madvise(p, bytes, MADV_HUGEPAGE);
    return std::shared_ptr<T>(static_cast<T*>(p), [](T* d) { std::free(d); });
}

// The twiddle tables of a transform, kept from call to call: the holder of
// both programs' plans. Tables (a struct with `unsigned top`, its highest
// stage, and `std::size_t bytes`) once published never change, so readers
// share them without a lock beyond taking the pointer; a transform holds
// what it reads until it returns, even if the plan lets go of it meanwhile.
//
// Only the tables of the largest size asked for are held. A larger size
// makes new tables from the held ones (grow shares their stages and adds
// the missing ones); when their memory cannot be had, the held tables are
// given back first and grow tries once more from nothing.
template <class Tables>
class KeptTables {
public:
    // Tables holding stage top at least; grow(base, top) makes them from
    // base (null: from nothing), or returns null when memory is short.
    template <class Grow>
    std::shared_ptr<const Tables> atLeast(unsigned top, Grow&& grow)
    {
        std::shared_ptr<const Tables> have = current();
        if (have && have->top >= top)
            return have;
        // One growth at a time: a second caller of the same size finds it done.
        std::lock_guard<std::mutex> lock(growing);
        have = current();
        if (have && have->top >= top)
            return have;
        std::shared_ptr<const Tables> made = grow(have.get(), top);
        if (!made) {
            have.reset();
            release();
            made = grow(nullptr, top);
            if (!made)
                return nullptr;
        }
        std::lock_guard<std::mutex> publish(heldMutex);
        held = made;
        return made;
    }

    std::size_t heldBytes() const
    {
        const std::shared_ptr<const Tables> have = current();
        return have ? have->bytes : 0;
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        held.reset();
    }

private:
    std::shared_ptr<const Tables> current() const
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        return held;
    }

    mutable std::mutex heldMutex;
    std::mutex growing;
    std::shared_ptr<const Tables> held;
};

}  // namespace afm
