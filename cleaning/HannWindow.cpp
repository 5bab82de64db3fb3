/*
 * Writes cosines into the result, then turns them into weights in place.
 */
#include "cleaning/HannWindow.h"

#include "cleaning/AngleSum.h"

namespace cleaning {

std::vector<double> hannWindow(std::size_t n)
{
    std::vector<double> window(n);
    if (n == 0)
        return window;
    AngleSum(2.0 * 3.14159265358979323846 / static_cast<double>(n), 0.5).fill(0, n, window.data(), nullptr);
    // For n = 4 the weights are about 0.146, 0.854, 0.854, 0.146.
    for (double& w : window)
        w = 0.5 - 0.5 * w;
    return window;
}

}  // namespace cleaning
