#pragma once

#include <cmath>
#include <vector>

#include "vanmoro/signal/ComplexF.h"

using namespace vanmoro;

// The transform written out step by step as the algorithm states it: a
// bit-reversal table, a twiddle table of N/2 entries, a reordered copy, then
// for every stage its butterflies followed by the twiddle multiplications for
// the next stage, and the inverse's division by N. Slow, and the oracle the
// fast transform must match bit for bit.
inline void literalTransform(std::vector<ComplexF>& x, char direction)
{
    const unsigned n = static_cast<unsigned>(x.size());
    unsigned k = 0;
    for (unsigned p = 2, r = 1; p <= n && p != 0; p *= 2, ++r) {
        if (p == n) {
            k = r;
            break;
        }
    }
    if (k == 0)
        return;
    std::vector<unsigned> rev(n);
    for (unsigned i = 0; i < n; ++i) {
        unsigned r = 0, t = i;
        for (unsigned b = 0; b < k; ++b, t >>= 1)
            r = (r << 1) | (t & 1u);
        rev[i] = r;
    }
    const double s = direction == -1 ? -1.0 : 1.0;
    std::vector<ComplexF> w(n / 2);
    for (unsigned i = 0; i < n / 2; ++i) {
        const double theta = ((static_cast<double>(i) * s) * 2.0) * 3.141592653589793 / static_cast<double>(n);
        w[i] = ComplexF(static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)));
    }
    const std::vector<ComplexF> temporary(x);
    for (unsigned i = 0; i < n; ++i)
        x[i] = temporary[rev[i]];
    for (unsigned g = 0; g < k; ++g) {
        const unsigned m = 1u << (g + 1), h = m / 2;
        for (unsigned b = 0; b < n; b += m) {
            for (unsigned j = 0; j < h; ++j) {
                const ComplexF u = x[b + j], v = x[b + j + h];
                x[b + j] = u + v;
                x[b + j + h] = u - v;
            }
        }
        if (g + 1 < k) {
            const unsigned q = 1u << (k - g - 2), hh = 1u << (g + 1);
            for (unsigned p = 1; p <= q; ++p) {
                unsigned idx = (2 * p - 1) * hh;
                for (unsigned t = 0; t < n / 2; t += q)
                    x[idx] = x[idx] * w[t], ++idx;
            }
        }
    }
    if (direction == -1) {
        for (unsigned i = 0; i < n; ++i)
            x[i] = x[i] / static_cast<float>(n);
    }
}
