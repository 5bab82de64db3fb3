#include "cleaning/destripe/HumRemoval.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <vector>

#include "cleaning/AngleSum.h"
#include "cleaning/PlaneFit.h"
#include "cleaning/RobustStats.h"
#include "cleaning/ScanSpectrum.h"
#include "cleaning/destripe/Pack.h"

namespace cleaning {

namespace {

constexpr double PI = 3.14159265358979323846;

// std::fmod(x, 1.0), the same bits (the difference is exact; a zero takes
// x's sign), without the library's general remainder: a pass over the scan
// asks for one a row.
inline double fraction(double x) { return std::copysign(x - std::trunc(x), x); }

// Sums along a row are taken in LANES lanes, lane l summing the samples
// j = l, l + LANES, l + 2 LANES, ..., the lanes added last in a fixed order
// and the samples past the last whole group of LANES after them: the same
// bits whatever the width of the build's vectors (a lane is a place in a
// pack, the packs of a group of LANES samples side by side).
constexpr std::size_t LANES = 4;
constexpr std::size_t PACKS = LANES / PACK;
static_assert(LANES % PACK == 0, "a group of lanes is whole packs");

struct Lanes {
    Pack pack[PACKS] = {};
    // Adds the PACK samples from j (a multiple of PACK) to their lanes.
    void add(std::size_t j, const Pack& v) { pack[(j / PACK) % PACKS] += v; }
    // The lanes' sum, lane by lane.
    double sum() const
    {
        double total = 0;
        for (std::size_t l = 0; l < LANES; ++l)
            total += pack[l / PACK][l % PACK];
        return total;
    }
};

// The least-squares plane through every sample. On the whole grid, in
// coordinates centred on it, the sums of x, of y and of x y are nought, so
// the normal equations are diagonal: the level is the mean, each slope its
// moment over its sum of squares. One pass of two sums a row.
Plane gridPlane(const HeightMap& map)
{
    const std::size_t w = static_cast<std::size_t>(map.width);
    const double cx = 0.5 * (map.width - 1), cy = 0.5 * (map.height - 1);
    std::vector<double> x(w);
    double sxx = 0, syy = 0;
    for (std::size_t j = 0; j < w; ++j) {
        x[j] = static_cast<double>(j) - cx;
        sxx += x[j] * x[j];
    }
    double sz = 0, sxz = 0, syz = 0;
    for (int i = 0; i < map.height; ++i) {
        const double* z = map.row(i);
        Lanes level, moment;
        std::size_t j = 0;
        for (; j + LANES <= w; j += LANES)
            for (std::size_t k = j; k < j + LANES; k += PACK) {
                Pack v, u;
                loadPack(v, z + k);
                loadPack(u, x.data() + k);
                level.add(k, v);
                moment.add(k, u * v);
            }
        double rz = level.sum(), rxz = moment.sum();
        for (; j < w; ++j) {
            rz += z[j];
            rxz += x[j] * z[j];
        }
        const double y = i - cy;
        sz += rz;
        sxz += rxz;
        syz += y * rz;
        syy += y * y;
    }
    Plane plane;
    plane.a = sz / static_cast<double>(map.count());
    plane.b = sxx > 0 ? sxz / (sxx * map.height) : 0.0;
    plane.c = syy > 0 ? syz / (syy * static_cast<double>(w)) : 0.0;
    return plane;
}

// A wave e^(-2 pi i f k) along the scan in scan order, k = i * width + j:
// its values along one row and its phase at each row's start, so that a sum
// over the scan is a sum over each row against the one table. Either run of
// values is taken as products e^(-2 pi i f B a s) e^(-2 pi i f b s) of two
// short tables, each value taken directly from f times its whole index (s
// the run's stride, k = B a + b): a few units in the last place, no error
// that builds up, and B + count / B sines and cosines for count values.
class RowWave {
public:
    RowWave(double f, int width, int rows) : re_(width), im_(width), starts_(rows)
    {
        const std::size_t w = static_cast<std::size_t>(width);
        run(f, w, 1, [this](std::size_t j, std::complex<double> e) {
            re_[j] = e.real();
            im_[j] = e.imag();
        });
        run(f, starts_.size(), w, [this](std::size_t i, std::complex<double> e) { starts_[i] = e; });
    }
    int width() const { return static_cast<int>(re_.size()); }
    const double* re() const { return re_.data(); }
    const double* im() const { return im_.data(); }
    // The phase at sample start, the first of a row.
    std::complex<double> atRowStart(std::size_t start) const { return starts_[start / re_.size()]; }

private:
    static constexpr std::size_t B = 32;

    template <class Put>
    static void run(double f, std::size_t count, std::size_t stride, Put put)
    {
        const auto wave = [f, stride](std::size_t k) {
            return std::polar(1.0, -2.0 * PI * fraction(f * static_cast<double>(k * stride)));
        };
        std::complex<double> fine[B];
        for (std::size_t b = 0; b < B && b < count; ++b)
            fine[b] = wave(b);
        for (std::size_t a = 0; a * B < count; ++a) {
            const std::complex<double> coarse = wave(a * B);
            for (std::size_t b = 0; b < B && a * B + b < count; ++b)
                put(a * B + b, a == 0 ? fine[b] : coarse * fine[b]);
        }
    }

    std::vector<double> re_, im_;
    std::vector<std::complex<double>> starts_;
};

// The scan less its plane, row by row, as the lines are looked at and taken
// out of the map: each pass makes the rows it reads, plain or weighted by a
// Hann window over the whole scan (sample k by 0.5 - 0.5 cos(2 pi (k + 0.5) / n)),
// so that no copy of the scan is kept beside it while few passes read it.
// From the third windowed pass over the same map on (a scan whose lines are
// tested for the surface's own rows of harmonics may take dozens), the
// windowed rows made are kept and read again until the map changes.
class PlaneRows {
public:
    PlaneRows(const HeightMap& map, const Plane& plane)
        : map_(map), plane_(plane), width_(static_cast<std::size_t>(map.width)),
          window_(2.0 * PI / static_cast<double>(map.count()), 0.5), across_(width_)
    {
        const double cx = 0.5 * (map.width - 1);
        for (std::size_t j = 0; j < width_; ++j)
            across_[j] = plane.b * (static_cast<double>(j) - cx);
    }

    int rows() const { return map_.height; }
    std::size_t width() const { return width_; }
    std::size_t count() const { return map_.count(); }

    // Passes over the rows begin and end here; changed() when the map did.
    void begin(bool windowed)
    {
        building_ = windowed && !kept_ && ++windowedPasses_ > KEEP_FROM;
        if (building_)
            windowed_.resize(map_.count());
    }
    void end()
    {
        kept_ = kept_ || building_;
        building_ = false;
    }
    void changed()
    {
        kept_ = false;
        windowedPasses_ = 0;
    }

    // Row i less the plane, weighted when windowed (width() values): in
    // buffer, or where the windowed rows are kept.
    const double* row(int i, bool windowed, double* buffer)
    {
        if (windowed && kept_)
            return windowed_.data() + static_cast<std::size_t>(i) * width_;
        double* out = windowed && building_ ? windowed_.data() + static_cast<std::size_t>(i) * width_ : buffer;
        make(i, windowed, out);
        return out;
    }

    // Whether the pass may take the windowed rows from windowedRow: they
    // are neither kept nor being kept, and a row is whole vectors (so is
    // each of the window's runs then: AngleSum::BLOCK is whole vectors),
    // and whole groups of LANES, so that no sample is left for a tail.
    bool packsOnly() const { return !kept_ && !building_ && width_ % LANES == 0; }

    // Row i less the plane and windowed, as row() gives it, handed on in
    // the order of j instead of stored: a vector at a time to pack(j, values),
    // the rest of a window's run one at a time to one(j, value) (never when
    // packsOnly()).
    template <class UsePack, class UseOne>
    void windowedRow(int i, UsePack pack, UseOne one) const
    {
        const double* z = map_.row(i);
        const double base = plane_.a + plane_.c * (i - 0.5 * (map_.height - 1));
        const Pack level = Pack{} + base, half = Pack{} + 0.5;
        const double* across = across_.data();
        // The window's cosine joined from its coarse and fine angles as AngleSum::fill does.
        const std::size_t first = static_cast<std::size_t>(i) * width_;
        for (std::size_t j = 0; j < width_;) {
            const AngleSum::Run run = window_.run(first + j, first + width_);
            const Pack c = Pack{} + run.c, s = Pack{} + run.s;
            const std::size_t end = j + run.length;
            std::size_t r = 0;
            for (; j + PACK <= end; j += PACK, r += PACK) {
                Pack v, x, fc, fs;
                loadPack(v, z + j);
                loadPack(x, across + j);
                loadPack(fc, run.fineCos + r);
                loadPack(fs, run.fineSin + r);
                const Pack cosine = c * fc - s * fs;
                pack(j, (v - (level + x)) * (half - half * cosine));
            }
            for (; j < end; ++j, ++r) {
                const double cosine = run.c * run.fineCos[r] - run.s * run.fineSin[r];
                one(j, (z[j] - (base + across[j])) * (0.5 - 0.5 * cosine));
            }
        }
    }

private:
    static constexpr int KEEP_FROM = 2;  // windowed passes made before the rows are kept

    void make(int i, bool windowed, double* out)
    {
        const double* z = map_.row(i);
        const double base = plane_.a + plane_.c * (i - 0.5 * (map_.height - 1));
        if (!windowed) {
            lessLevelAndAlong(z, across_.data(), width_, base, out);
            return;
        }
        windowedRow(
            i, [out](std::size_t j, const Pack& v) { storePack(out + j, v); }, [out](std::size_t j, double v) { out[j] = v; });
    }

    const HeightMap& map_;
    Plane plane_;
    std::size_t width_;
    AngleSum window_;
    std::vector<double> across_;    // the plane's slope along a row, b (j - cx)
    std::vector<double> windowed_;  // the windowed rows, once kept
    int windowedPasses_ = 0;
    bool building_ = false, kept_ = false;
};

// Subtracts Re(c e^(2 pi i f k)) from every sample k of the map.
void subtractWave(HeightMap& map, const RowWave& wave, std::complex<double> c)
{
    const std::size_t n = map.count(), w = static_cast<std::size_t>(wave.width());
    const double *tr = wave.re(), *ti = wave.im();
    for (std::size_t start = 0; start < n; start += w) {
        // Re(c e^(2 pi i f (start + j))) = Re(q conj(e^(-2 pi i f j))), q = c conj(phase at the start).
        const std::complex<double> q = c * std::conj(wave.atRowStart(start));
        const Pack qr = Pack{} + q.real(), qi = Pack{} + q.imag();
        double* a = map.samples.data() + start;
        std::size_t j = 0;
        for (; j + PACK <= w; j += PACK) {
            Pack r, i, x;
            loadPack(r, tr + j);
            loadPack(i, ti + j);
            loadPack(x, a + j);
            storePack(a + j, x - (qr * r + qi * i));
        }
        for (; j < w; ++j)
            a[j] -= q.real() * tr[j] + q.imag() * ti[j];
    }
}

// One row's sums along j of a_j e^(-2 pi i f j) for G frequencies at once
// (their accumulators independent, so that the additions do not wait on each
// other), in LANES lanes each.
template <std::size_t G>
void rowSums(const double* a, std::size_t along, const RowWave* const* waves, std::complex<double>* out)
{
    const double *tr[G], *ti[G];
    for (std::size_t q = 0; q < G; ++q) {
        tr[q] = waves[q]->re();
        ti[q] = waves[q]->im();
    }
    Lanes re[G], im[G];
    std::size_t j = 0;
    for (; j + LANES <= along; j += LANES)
        for (std::size_t k = j; k < j + LANES; k += PACK) {
            Pack x;
            loadPack(x, a + k);
#pragma GCC unroll 4
            for (std::size_t q = 0; q < G; ++q) {
                Pack t;
                loadPack(t, tr[q] + k);
                re[q].add(k, x * t);
                loadPack(t, ti[q] + k);
                im[q].add(k, x * t);
            }
        }
    for (std::size_t q = 0; q < G; ++q) {
        double r = re[q].sum(), i = im[q].sum();
        for (std::size_t k = j; k < along; ++k) {
            r += a[k] * tr[q][k];
            i += a[k] * ti[q][k];
        }
        out[q] = std::complex<double>(r, i);
    }
}

// sum_k a_k e^(-2 pi i f k) over the scan less its plane (windowed or not)
// for each of several frequencies in one pass, each row's sums turned by the
// wave's phase at the row's start.
std::vector<std::complex<double>> projections(PlaneRows& scan, bool windowed, const std::vector<RowWave>& waves)
{
    const std::size_t count = waves.size();
    std::vector<std::complex<double>> sum(count, 0.0);
    std::vector<const RowWave*> order;
    for (const RowWave& wave : waves)
        order.push_back(&wave);
    const std::size_t w = scan.width();
    std::vector<double> buffer(w);
    constexpr std::size_t GROUP = 4;
    std::complex<double> row[GROUP];
    scan.begin(windowed);
    for (int i = 0; i < scan.rows(); ++i) {
        const double* a = scan.row(i, windowed, buffer.data());
        const std::size_t start = static_cast<std::size_t>(i) * w;
        for (std::size_t g = 0; g < count; g += GROUP) {
            const RowWave* const* group = order.data() + g;
            const std::size_t size = std::min(GROUP, count - g);
            if (size == 4)
                rowSums<4>(a, w, group, row);
            else if (size == 3)
                rowSums<3>(a, w, group, row);
            else if (size == 2)
                rowSums<2>(a, w, group, row);
            else
                rowSums<1>(a, w, group, row);
            for (std::size_t q = 0; q < size; ++q)
                sum[g + q] += waves[g + q].atRowStart(start) * row[q];
        }
    }
    scan.end();
    return sum;
}

// sum_k s_k e^(-2 pi i f k) over the whole scan less its plane.
std::complex<double> projection(PlaneRows& scan, const RowWave& wave)
{
    return projections(scan, false, {wave})[0];
}

// sum_k a_k e^(-2 pi i f (k - centre)), centre = (n - 1) / 2, of the windowed
// samples a_k for each of several frequencies in one
// pass over the scan: the windowed projection with its phase taken at the
// middle of the scan, which in scan order is also the middle of the rows and
// of the columns. With a symmetric window a frequency a little off the line's
// changes its size, not its phase.
std::vector<std::complex<double>> centredProjections(PlaneRows& scan, const std::vector<double>& f)
{
    std::vector<RowWave> waves;
    waves.reserve(f.size());
    for (double fq : f)
        waves.emplace_back(fq, static_cast<int>(scan.width()), scan.rows());
    std::vector<std::complex<double>> sum = projections(scan, true, waves);
    const double centre = 0.5 * (static_cast<double>(scan.count()) - 1.0);
    for (std::size_t q = 0; q < f.size(); ++q)
        sum[q] *= std::polar(1.0, 2.0 * PI * fraction(f[q] * centre));
    return sum;
}

// The projection P(f) = sum_k a_k e^(-2 pi i f k) of the windowed samples
// a_k and the two sums its
// derivatives in f are made of, with u = k - centre:
// Q = sum_k u a_k e^(-2 pi i f k) (P' = -2 pi i Q), U = sum_k u^2 a_k e^(...)
// (P'' = -4 pi^2 U). Each row's sums along j are moved to the scan's centre:
// with d = start - centre, u = d + j, so Q_row = d A0 + A1 and
// U_row = d^2 A0 + 2 d A1 + A2, where Am = sum_j j^m a_j e^(-2 pi i f j).
struct ProjectionSlope {
    std::complex<double> p, q, u;
};

ProjectionSlope projectionWithSlope(PlaneRows& scan, const RowWave& wave)
{
    const std::size_t n = scan.count(), w = scan.width();
    std::vector<double> row(w);
    const double *tr = wave.re(), *ti = wave.im();
    const double centre = 0.5 * (static_cast<double>(n) - 1.0);
    Pack first{};
    for (std::size_t l = 0; l < PACK; ++l)
        first[l] = static_cast<double>(l);
    ProjectionSlope out{0.0, 0.0, 0.0};
    scan.begin(true);
    for (int i = 0; i < scan.rows(); ++i) {
        const std::size_t start = static_cast<std::size_t>(i) * w, count = w;
        Lanes r0, i0, r1, i1, r2, i2;
        const auto add = [&](std::size_t j, const Pack& a) {
            Pack c, d;
            loadPack(c, tr + j);
            loadPack(d, ti + j);
            const Pack jd = first + static_cast<double>(j);  // whole numbers: exact
            const Pack x = a * c, y = a * d, jj = jd * jd;
            r0.add(j, x);
            i0.add(j, y);
            r1.add(j, jd * x);
            i1.add(j, jd * y);
            r2.add(j, jj * x);
            i2.add(j, jj * y);
        };
        std::size_t j = 0;
        const double* z = nullptr;
        if (scan.packsOnly()) {
            // (The windowed values go straight into the sums, not through a row.)
            scan.windowedRow(i, add, [](std::size_t, double) {});
            j = count;
        } else {
            z = scan.row(i, true, row.data());
            for (; j + LANES <= count; j += LANES)
                for (std::size_t k = j; k < j + LANES; k += PACK) {
                    Pack a;
                    loadPack(a, z + k);
                    add(k, a);
                }
        }
        double sr0 = r0.sum(), si0 = i0.sum(), sr1 = r1.sum(), si1 = i1.sum(), sr2 = r2.sum(), si2 = i2.sum();
        for (; j < count; ++j) {
            const double x = z[j] * tr[j], y = z[j] * ti[j], jf = static_cast<double>(j);
            sr0 += x;
            si0 += y;
            sr1 += jf * x;
            si1 += jf * y;
            sr2 += jf * jf * x;
            si2 += jf * jf * y;
        }
        const std::complex<double> a0(sr0, si0), a1(sr1, si1), a2(sr2, si2);
        const double d = static_cast<double>(start) - centre;
        const std::complex<double> phase = wave.atRowStart(start);
        out.p += phase * a0;
        out.q += phase * (d * a0 + a1);
        out.u += phase * (d * d * a0 + 2.0 * d * a1 + a2);
    }
    scan.end();
    return out;
}

// The frequency in [lo, hi] where |sum_k s_k window_k e^(-2 pi i f k)|^2 peaks, from
// a first guess inside: Newton's steps on the power's slope, each kept
// inside the bracket that the slopes seen so far leave (a step that leaves
// it, or a power that is not curved downwards there, is replaced by the
// bracket's midpoint). With g = |P|^2: g' = 4 pi Im(conj(P) Q) and
// g'' = 8 pi^2 (|Q|^2 - Re(conj(P) U)), so the step is
// -Im(conj(P) Q) / (2 pi (|Q|^2 - Re(conj(P) U))).
double peakFrequency(PlaneRows& scan, double lo, double hi, double guess)
{
    // A step below a millionth of a cycle over the whole scan ends it: the
    // next one (the error falls as its square) would be far smaller still.
    const double tolerance = 1e-6 / static_cast<double>(scan.count());
    double f = guess;
    for (int step = 0; step < 40 && hi - lo > tolerance; ++step) {
        const ProjectionSlope sums = projectionWithSlope(scan, RowWave(f, static_cast<int>(scan.width()), scan.rows()));
        const double slope = std::imag(std::conj(sums.p) * sums.q);
        const double curvature = std::norm(sums.q) - std::real(std::conj(sums.p) * sums.u);
        const double newton = curvature < 0 ? f - slope / (2.0 * PI * curvature) : f;
        if (curvature < 0 && std::fabs(newton - f) < tolerance)
            return newton;
        if (slope > 0)
            lo = f;
        else
            hi = f;
        f = newton > lo && newton < hi ? newton : 0.5 * (lo + hi);
    }
    return f;
}

// The top of a line between bins k - 1 and k + 1 of a power spectrum, by a
// parabola through the logarithms of the three powers (close for the Hann
// window's main lobe), in bins from k.
double parabolicTop(const std::vector<double>& p, long long k)
{
    const double a = p[static_cast<std::size_t>(k - 1)], b = p[static_cast<std::size_t>(k)],
                 c = p[static_cast<std::size_t>(k + 1)];
    if (!(a > 0 && b > 0 && c > 0))
        return 0.0;
    const double la = std::log(a), lb = std::log(b), lc = std::log(c);
    const double bend = la - 2.0 * lb + lc;
    if (!(bend < 0))
        return 0.0;
    return std::clamp(0.5 * (la - lc) / bend, -0.5, 0.5);
}

double peakOf(const std::vector<double>& p, long long centre, long long half)
{
    double best = 0;
    const long long last = static_cast<long long>(p.size()) - 1;
    for (long long k = std::max(1LL, centre - half); k <= std::min(last, centre + half); ++k)
        best = std::max(best, p[static_cast<std::size_t>(k)]);
    return best;
}

// Median power around bin k, leaving out the line itself.
double backgroundAround(const std::vector<double>& p, long long k, long long gap, long long reach)
{
    // (Kept by each thread: a scan asks for thousands of these, each of a few hundred bins.)
    thread_local std::vector<double> around;
    around.clear();
    const long long last = static_cast<long long>(p.size()) - 1;
    const auto from = [&p](long long a, long long b) {  // bins a .. b - 1
        if (a < b)
            around.insert(around.end(), p.begin() + a, p.begin() + b);
    };
    from(std::max(1LL, k - reach), std::min(last + 1, k - gap));
    from(std::max(1LL, k + gap + 1), std::min(last, k + reach) + 1);
    return medianInPlace(around);
}

struct Line {
    long long bin;
    double power, ratio;
    double share;  // of the line that may be taken: less where it may be a surface pattern's
};

// The bin of a frequency in cycles per sample, any sign and any number of
// whole cycles, on the power spectrum's half (a real signal's spectrum is
// symmetric).
long long foldedBin(double f, double m)
{
    double r = f - std::floor(f);
    if (r > 0.5)
        r = 1.0 - r;
    return std::llround(r * m);
}

// A surface's own sharp pattern repeated straight across the scan (steps,
// the lines of a grid) is in scan order a row of lines at whole multiples of
// its fundamental wave, each wave running on from row to row as a hum would.
// What tells it from hum is that row: a line L with a line Q beside it, lines
// R = 2L - Q and 3L - 2Q beyond it, of comparable power, and a line at the spacing
// D = L - Q at least as strong as L (the fundamental, or a low harmonic), with
// the phases of a step profile: its harmonics c_n fall as 1 / n with phases
// n times the step's place, so that c_Q c_R / c_L^2 is real, whatever the
// place. The harmonics of a hum in time (mains) have phases of their own.
class SurfaceRows {
public:
    SurfaceRows(const std::vector<double>& power, const std::vector<Line>& tops, PlaneRows& scan, int width, double m,
                long long gap, long long reach, const HumOptions& options)
        : p_(power), tops_(tops), scan_(scan), width_(width), m_(m), gap_(gap), reach_(reach), options_(options),
          last_(static_cast<long long>(power.size()) - 1)
    {
    }

    // How surely the line at bin line.bin (frequency f) belongs to such a
    // row: 0 not at all, 1 surely; in between as the evidence fades in.
    double lock(const Line& line, double f)
    {
        Search search{line, f, {}, 0, false, 0.0};
        double best = 0;
        int trials = 0;
        for (std::size_t i = 0; i < search.found.size() || more(search); ++i) {
            const Neighbour q = search.found[i];
            if (q.byPower <= best)
                continue;
            if (trials++ >= options_.lockTrials)
                break;
            const std::complex<double> cr = project(search, q);
            const std::complex<double> cq = phases_.at(q.bin), cl = search.line;
            const std::complex<double> rho = cq * cr / (cl * cl);
            const double off = std::abs(rho) > 0 ? std::fabs(std::imag(rho)) / std::abs(rho) : 1.0;
            // |sin| of the ratio's angle: real within lockPhase, fading out to twice that.
            const double byPhase = std::clamp(2.0 - off / options_.lockPhase, 0.0, 1.0);
            best = std::max(best, q.byPower * byPhase);
            if (best >= 1)
                break;
        }
        return best;
    }

    // The scan changed (a line was taken out): the phases kept are stale.
    void changed() { phases_.clear(); }

private:
    // A line Q that passes the power tests for L, with R's frequency.
    struct Neighbour {
        long long bin;
        double fq, fr, byPower;
    };
    // The neighbours of one line L found so far, in the order of the
    // strongest lines, and L's projection once taken.
    struct Search {
        const Line& l;
        double f;
        std::vector<Neighbour> found;
        std::size_t next;  // the first of tops_ not looked at
        bool lineKnown;
        std::complex<double> line;
    };

    // Looks through the strongest lines for the next neighbour that passes
    // the power tests; false when there is none.
    bool more(Search& search) const
    {
        const long long k = search.l.bin, wide = 3 * gap_;
        const double pl = search.l.power, fade = options_.lockFade, f = search.f;
        while (search.next < tops_.size()) {
            const Line& q = tops_[search.next];
            if (q.power < options_.lockShare * fade * pl) {
                search.next = tops_.size();  // the rest are weaker still
                return false;
            }
            ++search.next;
            if (std::llabs(q.bin - k) <= wide)
                continue;
            const double fq = (static_cast<double>(q.bin) + parabolicTop(p_, q.bin)) / m_;
            const double fr = 2.0 * f - fq;
            const long long kr = foldedBin(fr, m_), kd = foldedBin(f - fq, m_);
            if (kr <= wide || kr >= last_ - wide || std::llabs(kr - k) <= wide || std::llabs(kr - q.bin) <= wide ||
                kd <= gap_ || kd >= last_ - gap_)
                continue;
            // The row goes on: the next line beyond R, 3L - 2Q, is there as well (a
            // hum's second harmonic has its fundamental beside it and may have a
            // third, rarely a fourth).
            const long long kn = foldedBin(3.0 * f - 2.0 * fq, m_);
            if (kn <= wide || kn >= last_ - wide)
                continue;
            const double pr = peakOf(p_, kr, wide), pd = peakOf(p_, kd, wide), pn = peakOf(p_, kn, wide);
            double evidence = std::min({q.power / (options_.lockShare * pl), std::min(pr, pn) / (options_.lockShare * pl),
                                        pd / pl});
            if (evidence <= fade)
                continue;
            evidence = std::min({evidence, pr / (options_.peakRatio * backgroundAround(p_, kr, 2 * wide, reach_)),
                                 q.power / (options_.peakRatio * backgroundAround(p_, q.bin, wide, reach_))});
            // Near a multiple of the row frequency the surface's columns and the
            // row offsets stand out of the background without being a line.
            search.found.push_back({q.bin, fq, fr, fadeIn(evidence) * offTooth(kr) * offTooth(q.bin)});
            return true;
        }
        return false;
    }

    // The projections that a trial of neighbour q needs (R's, returned; Q's
    // unless kept; L's on the first trial), in one pass over the scan; Q's are
    // kept for the next lines while the scan stays as it is. (Taking the next
    // neighbours' in the same pass too saved little at 2048 x 2048 and cost at
    // 512 x 512: most lines end at their first or second trial.)
    std::complex<double> project(Search& search, const Neighbour& q)
    {
        std::vector<double> fs{q.fr};
        const bool known = phases_.find(q.bin) != phases_.end();
        if (!known)
            fs.push_back(q.fq);
        if (!search.lineKnown)
            fs.push_back(search.f);
        const std::vector<std::complex<double>> c = centredProjections(scan_, fs);
        if (!known)
            phases_[q.bin] = c[1];
        if (!search.lineKnown) {
            search.line = c.back();
            search.lineKnown = true;
        }
        return c[0];
    }

    // 0 at the fade's share of the bar, 1 at the bar, on a logarithmic scale.
    double fadeIn(double evidence) const
    {
        return std::clamp(std::log(evidence / options_.lockFade) / std::log(1.0 / options_.lockFade), 0.0, 1.0);
    }
    // 0 within half of rowToothMargin of a multiple of the row frequency, 1 from the margin on.
    double offTooth(long long k) const
    {
        const double t = std::fmod(static_cast<double>(k) * width_ / m_, 1.0), margin = options_.rowToothMargin;
        return std::clamp(2.0 * std::min(t, 1.0 - t) / margin - 1.0, 0.0, 1.0);
    }

    const std::vector<double>& p_;
    const std::vector<Line>& tops_;
    PlaneRows& scan_;
    int width_;
    double m_;
    long long gap_, reach_;
    const HumOptions& options_;
    long long last_;
    std::map<long long, std::complex<double>> phases_;  // Q's projection by its bin
};

}  // namespace

void removeHum(HeightMap& map, const HumOptions& options, RemovalReport& report)
{
    const int w = map.width;
    const std::size_t n = map.count();
    if (n < 64 || map.height < 2)
        return;
    // The scan with its plane out, so that the tilt does not leak into the
    // lines. The rows are not aligned first: an alignment moves each row by
    // what the hum adds to it, which puts a copy of the hum's row pattern
    // beside every line. Row offsets themselves stay near the multiples of
    // the row frequency, as a broad background.
    const Plane plane = gridPlane(map);
    const ScanSpectrum spectrum(map, plane);
    if (!spectrum.valid())
        return;
    const std::vector<double>& p = spectrum.power();
    const double m = static_cast<double>(spectrum.paddedLength());
    const double rowBins = m / w;                                              // one cycle per row
    const long long gap = static_cast<long long>(std::ceil(2.0 * m / n)) + 1;  // the window's main lobe
    const long long reach = std::max<long long>(64, 16 * gap);
    std::vector<Line> lines;
    const long long last = static_cast<long long>(p.size()) - 1;
    // Coarse background: medians of blocks, to pass over most bins quickly.
    const long long block = 2 * reach;
    std::vector<double> blockMedian, part;
    for (long long b = 0; b <= last; b += block) {
        part.assign(p.begin() + b, p.begin() + std::min(last + 1, b + block));
        blockMedian.push_back(medianInPlace(part));
    }
    const long long first = std::max<long long>(gap + 1, static_cast<long long>(0.5 * rowBins));
    double passes = 0;  // what a bin of the current block must exceed (most stop here)
    double near = 0;    // what the lines of the surface's own harmonic rows must exceed (fading in up to passes)
    std::vector<Line> tops;
    for (long long k = first, blockEnd = first; k < last - gap; ++k) {
        if (k == blockEnd) {
            passes = options.peakRatio * blockMedian[static_cast<std::size_t>(k / block)];
            near = options.lockFade * passes;
            blockEnd = (k / block + 1) * block;
        }
        const double pk = p[static_cast<std::size_t>(k)];
        if (!(pk > near))
            continue;
        if (pk < peakOf(p, k, gap))
            continue;  // not the top of its line
        tops.push_back({k, pk, 0.0, 1.0});
        if (!(pk > passes))
            continue;
        // Near a multiple of the row frequency lie the surface's own columns
        // and the row offsets' sidebands.
        const double tooth = std::fmod(k / rowBins, 1.0);
        if (tooth < options.rowToothMargin || tooth > 1.0 - options.rowToothMargin)
            continue;
        const double background = backgroundAround(p, k, 3 * gap, reach);
        if (pk < options.peakRatio * background)
            continue;
        // A pattern of the surface that is not periodic in scan time also shows
        // one row frequency on either side; a line in scan time does not.
        // Only a line whose phase runs on exactly from one row to the next has
        // neighbours there that do not stand out of the background. Above the
        // bar the line is the surface's in part, wholly from sidebandFade times it.
        const long long side = static_cast<long long>(std::llround(rowBins));
        double sidebands = 0;  // the stronger neighbour over the bar
        for (long long q : {k - side, k + side})
            if (q > gap && q < last - gap)
                sidebands = std::max(sidebands, peakOf(p, q, gap) / std::max(pk / options.sidebandFloor,
                                                                            options.sidebandRatio *
                                                                                backgroundAround(p, q, 3 * gap, 12 * gap)));
        const double bySidebands =
            sidebands > 1 ? std::clamp(std::log(sidebands) / std::log(options.sidebandFade), 0.0, 1.0) : 0.0;
        if (bySidebands >= 1)
            continue;
        // A lattice of the surface has the same wave turned by 60, 90 or 120
        // degrees; a disturbance in time has one direction only.
        const double u = k / m, v = std::remainder(u * w, 1.0);  // cycles per sample along, per row across
        bool lattice = false;
        for (double turn : {PI / 3, PI / 2, 2 * PI / 3, -PI / 3, -PI / 2, -2 * PI / 3}) {
            double ur = u * std::cos(turn) - v * std::sin(turn), vr = u * std::sin(turn) + v * std::cos(turn);
            if (ur < 0) {
                ur = -ur;
                vr = -vr;
            }
            const double fr = (vr + std::round(ur * w - vr)) / w;
            const long long kr = std::llround(std::fabs(fr) * m);
            // (Near the row frequency's multiples strong row offsets may hide
            // the partner; then the line is taken for a disturbance.)
            if (kr <= gap || kr >= last - gap)
                continue;
            const double partner = peakOf(p, kr, 3 * gap);
            if (partner > options.latticePartnerShare * pk && partner > options.peakRatio * backgroundAround(p, kr, 6 * gap, reach)) {
                lattice = true;
                break;
            }
        }
        if (lattice)
            continue;
        lines.push_back({k, pk, pk / background, 1.0 - bySidebands});
    }
    // A disturbance stands far out of the background; its harmonics (mains
    // hum has them) may stand less far, the surface's own sharp lines too.
    // A harmonic lies at a whole multiple of its fundamental's frequency, to
    // the precision of the line's top (a fraction of a bin times the
    // multiple), not anywhere within the multiple's window: there the
    // surface's own lines are as likely (a terrace's step harmonics beside
    // the third of a hum that has none).
    const auto lineTop = [&p](const Line& line) { return static_cast<double>(line.bin) + parabolicTop(p, line.bin); };
    const auto harmonicOf = [&](const Line& line, const Line& base) {
        const long long nearest = std::llround(lineTop(line) / lineTop(base));
        return nearest >= 2 && nearest <= options.maxHarmonic &&
               std::fabs(lineTop(line) - static_cast<double>(nearest) * lineTop(base)) <= static_cast<double>(gap);
    };
    std::vector<Line> strong;
    for (const Line& line : lines)
        if (line.ratio >= options.lineRatio)
            strong.push_back(line);
    for (const Line& line : lines) {
        if (line.ratio >= options.lineRatio)
            continue;
        for (const Line& base : strong)
            if (harmonicOf(line, base)) {
                const double share = std::max(line.share, base.share);  // (base is gone once strong grows)
                strong.push_back(line);
                strong.back().share = share;
                break;
            }
    }
    // Harmonics of the strong lines (a disturbance periodic in time has them
    // at whole multiples) need only stand out of the background. A strong
    // line that is itself a harmonic of another is no fundamental: the
    // family's multiples are counted from the lowest.
    const std::size_t fundamentals = strong.size();
    for (std::size_t b = 0; b < fundamentals; ++b) {
        if (strong[b].ratio < options.lineRatio)
            continue;
        bool overtone = false;
        for (std::size_t a = 0; a < fundamentals && !overtone; ++a)
            overtone = a != b && strong[a].ratio >= options.lineRatio && harmonicOf(strong[b], strong[a]);
        if (overtone)
            continue;
        const double fundamental = lineTop(strong[b]);
        for (long long multiple = 2; multiple <= options.maxHarmonic; ++multiple) {
            const long long centre = std::llround(static_cast<double>(multiple) * fundamental), half = 1;
            if (centre + half >= last)
                break;
            long long top = centre - half;
            for (long long q = centre - half; q <= centre + half; ++q)
                if (p[static_cast<std::size_t>(q)] > p[static_cast<std::size_t>(top)])
                    top = q;
            // A harmonic is a disturbance's as surely as its fundamental is,
            // whatever its own sidebands say.
            bool known = false;
            const double share = strong[b].share;
            for (Line& line : strong)
                if (std::llabs(line.bin - top) <= gap) {
                    known = true;
                    line.share = std::max(line.share, share);
                }
            const double around = backgroundAround(p, top, 3 * gap, reach);
            if (!known && p[static_cast<std::size_t>(top)] >= options.peakRatio * around)
                strong.push_back({top, p[static_cast<std::size_t>(top)], p[static_cast<std::size_t>(top)] / around, share});
        }
    }
    lines = strong;
    const auto stronger = [](const Line& a, const Line& b) { return a.power > b.power; };
    std::stable_sort(lines.begin(), lines.end(), stronger);
    if (lines.empty())
        return;
    // The strongest lockPeaks of the tops, in the order a stable sort by power
    // gives (they were found by rising bin): tens of thousands at 2048 x 2048.
    const std::size_t kept = std::min(tops.size(), static_cast<std::size_t>(std::max(0, options.lockPeaks)));
    std::partial_sort(tops.begin(), tops.begin() + static_cast<std::ptrdiff_t>(kept), tops.end(),
                      [](const Line& a, const Line& b) { return a.power > b.power || (a.power == b.power && a.bin < b.bin); });
    tops.resize(kept);
    // The lines are looked at (and taken out) in the scan with its plane out.
    PlaneRows lessPlane(map, plane);
    SurfaceRows rows{p, tops, lessPlane, w, m, gap, reach, options};
    int taken = 0, surface = 0;
    for (const Line& line : lines) {
        // After maxLines lines in a row that are wholly the surface's the
        // weaker ones are taken for its further harmonics too.
        if (taken >= options.maxLines || surface >= options.maxLines)
            break;
        // A line of the surface's own sharp, straight pattern is left, one
        // that may be is taken only in part.
        const double guess = (static_cast<double>(line.bin) + parabolicTop(p, line.bin)) / m;
        const double share = (1.0 - rows.lock(line, guess)) * line.share;
        if (!(share > 0)) {
            ++surface;
            continue;
        }
        surface = 0;
        ++taken;
        // The frequency to a small fraction of a bin: the top of the windowed
        // projection within one bin either side.
        const double f = peakFrequency(lessPlane, (line.bin - 1.0) / m, (line.bin + 1.0) / m, guess);
        // Amplitude and phase by least squares (many whole cycles: the plain
        // projection), removed from the map (which the rows less their plane read).
        const RowWave wave(f, w, map.height);
        const std::complex<double> c = projection(lessPlane, wave) * (2.0 * share / static_cast<double>(n));
        subtractWave(map, wave, c);
        lessPlane.changed();
        rows.changed();
        report.humFrequencies.push_back(f);
        report.humAmplitudes.push_back(std::abs(c));
    }
}

}  // namespace cleaning
