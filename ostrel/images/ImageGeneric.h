#pragma once

#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "afm/DefaultInitAllocator.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

// A raster of width x height samples in one contiguous block, row after row
// (row 0 first); a row is a pointer into the block. Used with unsigned 8-bit
// grey levels (ImageGray) and signed 16-bit heights (ImageAFM).
//
// The image may know its size without holding storage (after a failed
// allocate, or after release): hasRows() tells.
template <typename T>
class ImageGeneric {
public:
    ImageGeneric() = default;

    ImageGeneric(const ImageGeneric&) = delete;
    ImageGeneric& operator=(const ImageGeneric&) = delete;

    ~ImageGeneric() { trace("ImageGeneric<T>::~ImageGeneric() %d \n", height); }

    // Stores the size and makes the storage, samples unset. 0 on success;
    // 1 when the storage cannot be had ("Err!" is printed and the image keeps
    // its size without rows).
    int allocate(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        held = newWidth >= 0 && newHeight >= 0 &&
               afm::resizeBuffer(samples, static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight));
        if (held)
            return 0;
        afm::ReadBuffer<T>().swap(samples);
        trace("Err!\n");
        return 1;
    }

    // Frees the storage; the size fields stay as they are.
    int release()
    {
        afm::ReadBuffer<T>().swap(samples);
        held = false;
        return 0;
    }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool hasRows() const { return held; }

    // No bounds check: 0 <= i < height, and the image has rows.
    T* getRow(int i) { return samples.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(width); }
    const T* getRow(int i) const
    {
        return samples.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(width);
    }
    // All samples, row after row (null without rows, or when there are none).
    T* data() { return samples.data(); }
    const T* data() const { return samples.data(); }

    template <typename U = T, typename = std::enable_if_t<std::is_same_v<U, short>>>
    short getMax() const
    {
        return extreme([](short a, short b) { return a > b; });
    }

    template <typename U = T, typename = std::enable_if_t<std::is_same_v<U, short>>>
    short getMin() const
    {
        return extreme([](short a, short b) { return a < b; });
    }

    // The sample that column x, row y of a w x h raster falls on. The products
    // are 32-bit and truncated, so x = w - 1 never reaches the last column.
    template <typename U = T, typename = std::enable_if_t<std::is_same_v<U, short>>>
    short scaledSample(int x, int y, int w, int h) const
    {
        return getRow(((height - 1) * y) / h)[((width - 1) * x) / w];
    }

protected:
    // For the images made "of the same shape as" another (ImageAFM::sameShapeAs).
    struct SameShape {};
    // Same size as other, new storage; the samples are not copied.
    ImageGeneric(const ImageGeneric& other, SameShape) { allocate(other.width, other.height); }

    template <typename Better>
    T extreme(Better better) const
    {
        if (!held || height <= 0 || width <= 0)
            return 0;
        T best = samples[0];
        for (const T v : samples)
            if (better(v, best))
                best = v;
        return best;
    }

    int height = 0;
    int width = 0;
    afm::ReadBuffer<T> samples;  // height x width when held
    bool held = false;
};

}  // namespace ostrel
