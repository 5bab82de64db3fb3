#pragma once

namespace vanmoro {

// Twiddle factors of the transform: entry t of a transform of N = 2^k samples
// is (cos theta, sin theta) rounded to float, with theta = ((t * s) * 2.0) * pi / N
// in double, s = +1.0 forward and -1.0 inverse, pi in full double precision.
//
// fillTwiddles gives, bit for bit, what std::cos and std::sin of that theta
// rounded to float give, but computes most entries from two small tables by
// the angle-addition formulas: such an entry is accurate to a few 1e-15, far
// inside a float step, and is used only when everything within that error of
// it rounds to the same float. The few entries close to a float rounding
// boundary (and those near zero) are taken from std::cos and std::sin.
// Inside a parallel region the entries are shared out among the threads
// (each computes the two small tables itself).
void fillTwiddles(unsigned k, double sign, unsigned count, float* re, float* im);

// The angle of entry t, exactly as the transform defines it.
inline double twiddleAngle(unsigned t, double sign, unsigned n)
{
    return ((static_cast<double>(t) * sign) * 2.0) * 3.141592653589793 / static_cast<double>(n);
}

}  // namespace vanmoro
