#include "cleaning/AngleSum.h"

#include <algorithm>
#include <cmath>

#include "cleaning/destripe/Pack.h"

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
        const double *fc = fineCos_.data() + r0, *fs = fineSin_.data() + r0;
        const Pack cp = Pack{} + c, sp = Pack{} + s;
        double* co = cosines + (k - start);
        std::size_t r = 0;
        for (; r + PACK <= run; r += PACK) {
            Pack a, b;
            loadPack(a, fc + r);
            loadPack(b, fs + r);
            storePack(co + r, cp * a - sp * b);
        }
        for (; r < run; ++r)
            co[r] = c * fc[r] - s * fs[r];
        if (sines != nullptr) {
            double* si = sines + (k - start);
            for (r = 0; r + PACK <= run; r += PACK) {
                Pack a, b;
                loadPack(a, fc + r);
                loadPack(b, fs + r);
                storePack(si + r, sp * a + cp * b);
            }
            for (; r < run; ++r)
                si[r] = s * fc[r] + c * fs[r];
        }
        k += run;
    }
}

}  // namespace cleaning
