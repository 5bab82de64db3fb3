#pragma once

#include <cstdio>
#include <new>
#include <type_traits>

#include "ostrel/images/Trace.h"

namespace ostrel {

// A raster of samples stored row by row: a table of `height` pointers, each to
// a separately allocated row of `width` samples. Used with unsigned 8-bit grey
// levels (ImageGray) and signed 16-bit heights (ImageAFM).
template <typename T>
class ImageGeneric {
public:
    ImageGeneric() : height(0), width(0), rows(nullptr) {}

    // Same size as other, new storage; the samples are not copied.
    ImageGeneric(const ImageGeneric& other) : height(0), width(0), rows(nullptr)
    {
        allocate(other.width, other.height);
    }
    ImageGeneric& operator=(const ImageGeneric&) = delete;

    ~ImageGeneric()
    {
        trace("ImageGeneric<T>::~ImageGeneric() %d \n", height);
        release();
    }

    // Stores the size and allocates the rows, samples unset. 0 on success;
    // 1 when the row table, 2 when a row cannot be had ("Err!" is printed and
    // the image keeps its size without rows). Only called without rows.
    int allocate(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        int failure = 0;
        rows = newRows(newWidth, newHeight, &failure);
        return failure;
    }

    // Frees the storage; the size fields stay as they are.
    int release()
    {
        deleteRows(rows, height);
        rows = nullptr;
        return 0;
    }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool hasRows() const { return rows != nullptr; }

    // No bounds check: 0 <= i < height.
    T* getRow(int i) const { return rows[i]; }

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
        return rows[((height - 1) * y) / h][((width - 1) * x) / w];
    }

protected:
    // A new table of h rows of w samples, samples unset; null when it cannot
    // be had, with "Err!" printed and *failure set as allocate() returns it.
    static T** newRows(int w, int h, int* failure)
    {
        *failure = 0;
        T** table = w < 0 || h < 0 ? nullptr : new (std::nothrow) T*[h];
        if (table == nullptr) {
            trace("Err!\n");
            *failure = 1;
            return nullptr;
        }
        for (int i = 0; i < h; ++i) {
            table[i] = new (std::nothrow) T[w];
            if (table[i] == nullptr) {
                deleteRows(table, i);
                trace("Err!\n");
                *failure = 2;
                return nullptr;
            }
        }
        return table;
    }

    static void deleteRows(T** table, int h)
    {
        if (table == nullptr)
            return;
        for (int i = 0; i < h; ++i)
            delete[] table[i];
        delete[] table;
    }

    template <typename Better>
    T extreme(Better better) const
    {
        if (rows == nullptr || height <= 0 || width <= 0)
            return 0;
        T best = rows[0][0];
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                if (better(rows[i][j], best))
                    best = rows[i][j];
        return best;
    }

    int height;
    int width;
    T** rows;
};

}  // namespace ostrel
