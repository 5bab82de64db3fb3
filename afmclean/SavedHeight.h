#pragma once

#include <cstddef>
#include <cstdint>

#include "afm/HeightSample.h"
#include "cleaning/Method.h"

namespace afmclean {

// A cleaned height as the file stores it: rounded to the nearest whole number
// (halves away from zero) and held within the signed 16-bit range, so that a
// cleaned value past the range is saved at its end instead of wrapping around
// to the other side; NaN is saved as 0. The header library's roundedHeight,
// Vanmoro's conversion.
inline std::int16_t savedHeight(double value)
{
    return afm::roundedHeight(value);
}

// savedHeight of n values, each stride doubles after the one before (2 for
// the real parts of complex samples), into heights.
void savedHeights(const double* values, std::size_t stride, std::size_t n, std::int16_t* heights);

// afm::truncatedHeight of n values into heights (Ostrel's Save AFM); returns
// how many were held at an end of the range.
std::size_t truncatedHeights(const double* values, std::size_t n, std::int16_t* heights);

// How a program turns a cleaned height into the whole number it saves.
enum class Rounding {
    Nearest,     // Vanmoro's save and the batch cleaner's own methods: savedHeight
    TowardZero,  // Ostrel's Save AFM: the fraction dropped, then held within the range
};

// The rounding of the program whose cleaning the method is: Ostrel's Auto
// and cuts save as Ostrel does (toward zero), the others to the nearest.
Rounding savedRounding(cleaning::Method method);

// n cleaned heights as saved with that rounding, held within the signed
// 16-bit range (NaN saved as 0); returns how many had to be held at an end.
std::size_t saveHeights(const double* values, std::size_t n, Rounding rounding, std::int16_t* heights);
// The same for an image of 4-byte samples, held within the signed 32-bit range.
std::size_t saveWideHeights(const double* values, std::size_t n, Rounding rounding, std::int32_t* heights);

}  // namespace afmclean
