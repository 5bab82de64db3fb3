#pragma once

#include <complex>
#include <vector>

namespace cleaning {

// Discrete Fourier transforms for the row profiles: any length, cost
// n log n (a power of two directly, any other length by Bluestein's chirp).
// Bin f of x is sum_i x_i e^(-2 pi i f i / n), f = 0 .. n - 1.

// In place; the length must be a power of two (or 0 or 1). inverse: the
// positive exponent, divided by the length.
void fftPowerOfTwo(std::vector<std::complex<double>>& x, bool inverse);

// Every bin of x, any length.
std::vector<std::complex<double>> dft(const std::vector<std::complex<double>>& x);
std::vector<std::complex<double>> dft(const std::vector<double>& x);

// The samples whose bins are X (any length), real parts.
std::vector<double> inverseDftReal(const std::vector<std::complex<double>>& bins);

}  // namespace cleaning
