#pragma once

#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace afm {

// The standard allocator, except that an element made without a value is
// default-initialised instead of value-initialised: a vector of samples
// resized to a scan's size is not first filled with zeros that the reader
// overwrites at once (nor, for a file's bytes, touched page by page before
// they are read into it).
template <typename T, typename Base = std::allocator<T>>
class DefaultInitAllocator : public Base {
    using Traits = std::allocator_traits<Base>;

public:
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
    };

    using Base::Base;
    DefaultInitAllocator() = default;

    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        Traits::construct(static_cast<Base&>(*this), at, std::forward<Args>(args)...);
    }
};

// Storage that is filled right after it is made: samples and bytes read
// from a file, rows of a picture computed one by one.
template <typename T>
using ReadBuffer = std::vector<T, DefaultInitAllocator<T>>;

// Resizes buffer to n elements; false, buffer as it was, when the memory
// cannot be had (or n is beyond what a vector can hold).
template <typename T>
bool resizeBuffer(ReadBuffer<T>& buffer, std::size_t n) noexcept
{
    try {
        buffer.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

}  // namespace afm
