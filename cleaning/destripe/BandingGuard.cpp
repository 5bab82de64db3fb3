#include "cleaning/destripe/BandingGuard.h"

#include <cmath>

#include "cleaning/RowProfile.h"

namespace cleaning {

namespace {
constexpr double PI = 3.14159265358979323846;
}

// A cleaning must not add horizontal banding. In every octave of the
// row-mean profile (as the benchmark compares them) where the cleaned map
// bands more than the source, the change the cleaning made to the row means
// is taken back in that octave's frequencies (by a direct transform: any
// height), each row shifted as a whole, so that there the rows band as in the
// source. Scars, row offsets and drift all change the row means; where that
// change is a reduction this does nothing. Returns the octaves taken back.
int keepBandingDown(const HeightMap& source, HeightMap& map)
{
    const int h = map.height, w = map.width;
    if (h < 4)
        return 0;
    const std::vector<double> before = rowProfilePower(source), after = rowProfilePower(map);
    std::vector<unsigned char> hold(static_cast<std::size_t>(h) / 2 + 1, 0);
    int held = 0;
    for (const auto& octave : bandingOctaves(h)) {
        double b = 0, a = 0;
        for (std::size_t f = octave.first; f < octave.second; ++f) {
            b += before[f];
            a += after[f];
        }
        if (a > b) {
            ++held;
            for (std::size_t f = octave.first; f < octave.second; ++f)
                hold[f] = 1;
        }
    }
    if (held == 0)
        return 0;
    const std::vector<double> was = levelledRowMeans(source), now = levelledRowMeans(map);
    std::vector<double> change(h), re(h / 2 + 1, 0.0), im(h / 2 + 1, 0.0);
    for (int i = 0; i < h; ++i)
        change[i] = now[i] - was[i];
    for (int f = 0; f <= h / 2; ++f) {
        if (!hold[f])
            continue;
        for (int i = 0; i < h; ++i) {
            const double angle = 2.0 * PI * static_cast<double>((static_cast<long long>(f) * i) % h) / h;
            re[f] += change[i] * std::cos(angle);
            im[f] -= change[i] * std::sin(angle);
        }
    }
    for (int i = 0; i < h; ++i) {
        double back = 0;
        for (int f = 0; f <= h / 2; ++f) {
            if (!hold[f])
                continue;
            const double angle = 2.0 * PI * static_cast<double>((static_cast<long long>(f) * i) % h) / h;
            // Bins f and h - f together; the middle bin of an even height alone.
            const double weight = (2 * f == h) ? 1.0 : 2.0;
            back += weight * (re[f] * std::cos(angle) - im[f] * std::sin(angle)) / h;
        }
        double* z = map.row(i);
        for (int j = 0; j < w; ++j)
            z[j] -= back;
    }
    return held;
}

}  // namespace cleaning
