/*
 * Finds medians by partial ordering instead of a full sort; the sigma takes two medians,
 * overwriting the values with their deviations in between.
 */
#include "cleaning/RobustStats.h"

#include <algorithm>
#include <cmath>

namespace cleaning {

double medianInPlace(std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    const double upper = *middle;
    if (n % 2 == 1)
        return upper;
    // nth_element leaves nothing larger before middle, so the largest value there is the lower
    // middle one: 4, 1, 3, 2 gives 2.5.
    const double lower = *std::max_element(values.begin(), middle);
    return 0.5 * (lower + upper);
}

double robustSigmaInPlace(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const double centre = medianInPlace(values);
    for (double& v : values)
        v = std::fabs(v - centre);
    return 1.4826 * medianInPlace(values);
}

}  // namespace cleaning
