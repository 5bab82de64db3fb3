#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace afm {

// An image of width x height values in the file's order (first line first)
// as the instrument and the field's viewers show it: the file's first line
// is the bottom edge, so the rows come from the last line to the first.
template <typename T>
std::vector<T> shownRows(const T* values, int width, int height)
{
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
    std::vector<T> shown(w * h);
    for (std::size_t i = 0; i < h; ++i)
        std::copy_n(values + (h - 1 - i) * w, w, shown.begin() + static_cast<std::ptrdiff_t>(i * w));
    return shown;
}

}  // namespace afm
