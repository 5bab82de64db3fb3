/*
 * Computes the reference result in a scratch array and copies it back over the caller's samples at
 * the end. The order and grouping of the floating-point operations are part of the result, since
 * regrouping an expression can change its last bits.
 */
#include "LiteralTransform.h"

#include <cmath>

namespace {

// Called through pointers so that the compiler cannot merge the pair into
// one sincos call: the reference must use the library's sin and cos.
double (*volatile sinFunction)(double) = std::sin;
double (*volatile cosFunction)(double) = std::cos;

unsigned literalLog2(unsigned count)
{
    unsigned p = 2, r = 1;
    while (p <= count) {
        if (p == count)
            return r;
        // Leaves before doubling could pass count, so p cannot wrap to 0 for counts above 2^31.
        // For count 6, p reaches 4, which exceeds 3, and the answer is 0.
        if (p > count / 2)
            break;
        p *= 2;
        r += 1;
    }
    return 0;
}

}  // namespace

void literalTransform(Complex* x, unsigned count, signed char direction)
{
    const unsigned n = count;
    const unsigned k = literalLog2(n);
    if (k == 0)
        return;
    unsigned* rev = new unsigned[n];
    for (unsigned i = 0; i < n; ++i) {
        unsigned r = 0, t = i;
        for (unsigned b = 0; b < k; ++b) {
            // Moves the low k bits of i into r in reverse order: with k = 3, i = 3 (011) becomes 6
            // (110).
            r = (r << 1) | (t & 1u);
            t >>= 1;
        }
        rev[i] = r;
    }
    const double s = direction == -1 ? -1.0 : 1.0;
    Complex* w = new Complex[n / 2];
    for (unsigned i = 0; i < n / 2; ++i) {
        double theta = ((static_cast<double>(i) * s) * 2.0) * 3.14159 / static_cast<double>(n);
        w[i] = Complex(cosFunction(theta), sinFunction(theta));
    }
    Complex* out = new Complex[n];
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[rev[i]];
    for (unsigned g = 0; g < k; ++g) {
        const unsigned m = 1u << (g + 1), h = m / 2;
        for (unsigned b = 0; b < n; b += m) {
            for (unsigned j = 0; j < h; ++j) {
                Complex u = out[b + j], v = out[b + j + h];
                out[b + j] = u + v;
                out[b + j + h] = u - v;
            }
        }
        // The last stage has no successor to prepare, and k - g - 2 would wrap around there.
        if (g < k - 1) {
            const unsigned q = 1u << (k - g - 2), H = 1u << (g + 1);
            for (unsigned p = 1; p <= q; ++p) {
                // For n = 8 and g = 0, q and H are both 2: out[2] and out[6] take w[0], out[3] and
                // out[7] take w[2].
                unsigned idx = (2 * p - 1) * H;
                for (unsigned t = 0; t < n / 2; t += q) {
                    out[idx] = out[idx] * w[t];
                    idx = idx + 1;
                }
            }
        }
    }
    if (direction == -1)
        for (unsigned i = 0; i < n; ++i)
            out[i] = out[i] / static_cast<double>(n);
    delete[] rev;
    for (unsigned i = 0; i < n; ++i)
        x[i] = out[i];
    delete[] out;
    delete[] w;
}
