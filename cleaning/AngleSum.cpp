#include "cleaning/AngleSum.h"

#include <algorithm>
#include <cmath>

namespace cleaning {

AngleSum::AngleSum(double step, double offset) : step_(step), fineCos_(BLOCK), fineSin_(BLOCK)
{
    for (std::size_t r = 0; r < BLOCK; ++r) {
        fineCos_[r] = std::cos(step * (static_cast<double>(r) + offset));
        fineSin_[r] = std::sin(step * (static_cast<double>(r) + offset));
    }
}

void AngleSum::fill(std::size_t start, std::size_t count, double* cosines, double* sines) const
{
    const std::size_t end = start + count;
    for (std::size_t k = start; k < end;) {
        // cos(a + b) = cos a cos b - sin a sin b, sin(a + b) = sin a cos b + cos a sin b
        const std::size_t block = k / BLOCK, r0 = k % BLOCK, run = std::min(BLOCK - r0, end - k);
        const double coarse = step_ * static_cast<double>(block * BLOCK);
        const double c = std::cos(coarse), s = std::sin(coarse);
        double* co = cosines + (k - start);
        for (std::size_t r = 0; r < run; ++r)
            co[r] = c * fineCos_[r0 + r] - s * fineSin_[r0 + r];
        if (sines != nullptr) {
            double* si = sines + (k - start);
            for (std::size_t r = 0; r < run; ++r)
                si[r] = s * fineCos_[r0 + r] + c * fineSin_[r0 + r];
        }
        k += run;
    }
}

}  // namespace cleaning
