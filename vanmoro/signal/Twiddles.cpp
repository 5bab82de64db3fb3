#include "Twiddles.h"

#include <cmath>
#include <vector>

namespace {

// Bound on |addition-formula value - libm value|: the table angles and theta
// itself are each within 2^-53 * pi of the exact multiple of 2 pi / N, the
// table values within an ulp of their cosines and sines, and the two products
// and their sum add three roundings; together below 2e-15. Taken four times over.
constexpr double TWIDDLE_ERROR = 8e-15;

// value rounded to float, when every number within TWIDDLE_ERROR of it
// rounds to the same float.
bool roundsSafely(double value, float* rounded)
{
    const float f = static_cast<float>(value);
    *rounded = f;
    return static_cast<float>(value - TWIDDLE_ERROR) == f && static_cast<float>(value + TWIDDLE_ERROR) == f;
}

struct AngleTable {
    std::vector<double> cosines;
    std::vector<double> sines;
};

// cos and sin of the angles of entries 0, step, 2 step, ... (size of them).
AngleTable angleTable(unsigned size, unsigned step, unsigned n)
{
    AngleTable table{std::vector<double>(size), std::vector<double>(size)};
    for (unsigned i = 0; i < size; ++i) {
        const double theta = twiddleAngle(i * step, 1.0, n);
        table.cosines[i] = std::cos(theta);
        table.sines[i] = std::sin(theta);
    }
    return table;
}

void fillDirectly(double sign, unsigned n, unsigned count, float* re, float* im)
{
    for (unsigned t = 0; t < count; ++t) {
        const double theta = twiddleAngle(t, sign, n);
        re[t] = static_cast<float>(std::cos(theta));
        im[t] = static_cast<float>(std::sin(theta));
    }
}

} // namespace

void fillTwiddles(unsigned k, double sign, unsigned count, float* re, float* im)
{
    const unsigned n = 1u << k;
    constexpr unsigned FINE_BITS = 9;
    if (count < (2u << FINE_BITS)) {
        fillDirectly(sign, n, count, re, im);
        return;
    }
    // t = coarse * 2^FINE_BITS + fine: the angle of t is the sum of the two
    // table angles, for the forward sign; the inverse negates the sine.
    const unsigned fineSize = 1u << FINE_BITS;
    const unsigned coarseSize = (count + fineSize - 1) >> FINE_BITS;
    const AngleTable fine = angleTable(fineSize, 1, n);
    const AngleTable coarse = angleTable(coarseSize, fineSize, n);
    for (unsigned t = 0; t < count; ++t) {
        const unsigned c = t >> FINE_BITS, f = t & (fineSize - 1);
        const double cosine = coarse.cosines[c] * fine.cosines[f] - coarse.sines[c] * fine.sines[f];
        const double sine = (coarse.sines[c] * fine.cosines[f] + coarse.cosines[c] * fine.sines[f]) * sign;
        if (!roundsSafely(cosine, &re[t]))
            re[t] = static_cast<float>(std::cos(twiddleAngle(t, sign, n)));
        if (!roundsSafely(sine, &im[t]))
            im[t] = static_cast<float>(std::sin(twiddleAngle(t, sign, n)));
    }
}
