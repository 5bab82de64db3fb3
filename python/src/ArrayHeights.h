#pragma once

#include <cstdint>
#include <vector>

#include <pybind11/numpy.h>

#include "afmclean/SavedHeight.h"

namespace afmpython {

// The samples of a 2-D NumPy array of any real number type, in any memory
// order: what the cleaners take (doubles, row after row) and what a file
// stores (the command's saved 16-bit heights). Read through the array's own
// strides, so a transposed or sliced view needs no copy first.
class ArrayHeights {
public:
    // Raises TypeError for an array that is not of integers or floats (bool,
    // complex, objects), ValueError for one that is not 2-D or is empty.
    explicit ArrayHeights(pybind11::array array);

    int width() const { return columns; }
    int height() const { return rows; }

    // Callable without the GIL, while this object holds the array.
    std::vector<double> doubles() const;
    // Each value as the command saves a cleaned height into samples of
    // bytesPerPixel (2 or 4) bytes: made whole with that rounding (2-byte
    // samples; 4-byte ones round to the nearest), held within the samples'
    // range, NaN as 0.
    std::vector<std::int32_t> savedSamples(afmclean::Rounding rounding, int bytesPerPixel) const;

private:
    template <typename Visit>
    void forEach(Visit visit) const;

    // The element types read in place.
    enum class Element { Float64, Float32, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64 };

    pybind11::array array;
    Element element = Element::Float64;
    int rows = 0;
    int columns = 0;
};

}  // namespace afmpython
