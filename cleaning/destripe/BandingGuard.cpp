#include "cleaning/destripe/BandingGuard.h"

#include <algorithm>
#include <complex>

#include "cleaning/Fourier.h"
#include "cleaning/RowProfile.h"
#include "cleaning/destripe/Pack.h"

namespace cleaning {

// A cleaning must not add horizontal banding. In every octave of the
// row-mean profile (as the benchmark compares them) where the cleaned map
// bands more than the source, the change the cleaning made to the row means
// is scaled down in that octave's frequencies, each row shifted as a whole,
// to the largest share t of it that leaves the octave's power at the
// source's: with W the source's bins and C the change's, the power
// |W + t C|^2 stays at |W|^2 up to t = -2 Re<W, C> / |C|^2. The share moves
// smoothly with the scan: a change that barely adds banding is barely
// scaled. Returns the octaves scaled.
int keepBandingDown(const std::vector<double>& was, HeightMap& map, std::optional<Plane>* unchangedPlane)
{
    if (unchangedPlane != nullptr)
        unchangedPlane->reset();
    const int h = map.height, w = map.width;
    if (h < 4 || was.size() != static_cast<std::size_t>(h))
        return 0;
    Plane plane;
    const std::vector<double> now = levelledRowMeans(map, &plane);
    std::vector<double> change(h);
    for (int i = 0; i < h; ++i)
        change[i] = now[i] - was[i];
    const std::vector<std::complex<double>> before = dft(was), delta = dft(change);
    std::vector<std::complex<double>> back(h, 0.0);
    int held = 0;
    for (const auto& octave : bandingOctaves(h)) {
        double cross = 0, size = 0;
        for (std::size_t f = octave.first; f < octave.second; ++f) {
            cross += std::real(before[f] * std::conj(delta[f]));
            size += std::norm(delta[f]);
        }
        // Added power 2 t cross + t^2 size: none where it is not positive at t = 1.
        if (size <= 0 || 2 * cross + size <= 1e-12 * size)
            continue;
        const double keep = std::clamp(-2 * cross / size, 0.0, 1.0);
        ++held;
        for (std::size_t f = octave.first; f < octave.second; ++f) {
            back[f] = (1.0 - keep) * delta[f];
            // Its mirror bin, so that the rows move by real amounts.
            if (f != 0 && 2 * f != static_cast<std::size_t>(h))
                back[h - f] = std::conj(back[f]);
        }
    }
    if (held == 0) {
        if (unchangedPlane != nullptr)
            *unchangedPlane = plane;
        return 0;
    }
    const std::vector<double> shift = inverseDftReal(back);
    for (int i = 0; i < h; ++i) {
        double* z = map.row(i);
        Pack by;
        for (std::size_t k = 0; k < PACK; ++k)
            by[k] = shift[i];
        int j = 0;
        for (; j + static_cast<int>(PACK) <= w; j += PACK) {
            Pack here;
            loadPack(here, z + j);
            storePack(z + j, here - by);
        }
        for (; j < w; ++j)
            z[j] -= shift[i];
    }
    return held;
}

}  // namespace cleaning
