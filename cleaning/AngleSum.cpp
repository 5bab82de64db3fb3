/*
 * Gives long runs of cosines and sines by splitting each index into a block and a place within it.
 * The constructor tabulates the fine angles of one block; run works out the coarse angle of a
 * block and points into those tables, and fill joins the two block by block. The tables do not
 * change after construction.
 */
#include "cleaning/AngleSum.h"

#include <algorithm>
#include <cmath>

#include "cleaning/destripe/Pack.h"

namespace cleaning {

AngleSum::AngleSum(double step, double offset) : step_(step), fineCos_(BLOCK), fineSin_(BLOCK)
{
    for (std::size_t r = 0; r < BLOCK; ++r) {
        // The offset goes into the fine angle only; run leaves it out of the coarse one, so it
        // counts once.
        fineCos_[r] = std::cos(step * (static_cast<double>(r) + offset));
        fineSin_[r] = std::sin(step * (static_cast<double>(r) + offset));
    }
}

AngleSum::Run AngleSum::run(std::size_t k, std::size_t end) const
{
    // For k = 2500: block 2, r0 = 452, a coarse angle of step * 2048, and at most 572 values left.
    const std::size_t block = k / BLOCK, r0 = k % BLOCK;
    const double coarse = step_ * static_cast<double>(block * BLOCK);
    return {std::cos(coarse), std::sin(coarse), fineCos_.data() + r0, fineSin_.data() + r0, std::min(BLOCK - r0, end - k)};
}

void AngleSum::fill(std::size_t start, std::size_t count, double* cosines, double* sines) const
{
    const std::size_t end = start + count;
    for (std::size_t k = start; k < end;) {
        // cos(a + b) = cos a cos b - sin a sin b, sin(a + b) = sin a cos b + cos a sin b
        const Run part = run(k, end);
        const std::size_t length = part.length;
        const double c = part.c, s = part.s;
        const double *fc = part.fineCos, *fs = part.fineSin;
        const Pack cp = Pack{} + c, sp = Pack{} + s;
        double* co = cosines + (k - start);
        std::size_t r = 0;
        for (; r + PACK <= length; r += PACK) {
            Pack a, b;
            loadPack(a, fc + r);
            loadPack(b, fs + r);
            storePack(co + r, cp * a - sp * b);
        }
        for (; r < length; ++r)
            co[r] = c * fc[r] - s * fs[r];
        if (sines != nullptr) {
            double* si = sines + (k - start);
            for (r = 0; r + PACK <= length; r += PACK) {
                Pack a, b;
                loadPack(a, fc + r);
                loadPack(b, fs + r);
                storePack(si + r, sp * a + cp * b);
            }
            for (; r < length; ++r)
                si[r] = s * fc[r] + c * fs[r];
        }
        // At least 1, since r0 < BLOCK and k < end, so the loop ends.
        k += length;
    }
}

}  // namespace cleaning
