#include "ostrel/signal/Signal1D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <emmintrin.h>
#include <cstdio>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <type_traits>

#include <sys/mman.h>

#include "afm/HeightSample.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

namespace {

// Where a signal's array starts: on a cache line. The transform reads and
// writes groups of four samples (64 bytes) as 32-byte vectors; the C
// library aligns to 16 bytes only, and an array 16 or 48 bytes past a line
// makes every other vector straddle two lines: a transform of 2^18 to 2^22
// samples then takes 8-11 % longer.
constexpr std::align_val_t kSampleAlignment{64};

// Arrays of 2 MiB and more start on a huge page and are offered to the
// system as such: the transform walks them with strides up to half their
// length, and on 4 KiB pages it misses the address translation cache (a
// transform of 2^20 .. 2^24 samples 5-7 % slower).
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::align_val_t sampleAlignment(std::size_t bytes)
{
    return bytes >= kHugePage ? std::align_val_t(kHugePage) : kSampleAlignment;
}

// Grey level of a value already scaled to 0..255: saturated above, 0 below
// and for NaN, truncated toward zero.
unsigned char greyLevel(double v)
{
    if (v > 255.0)
        v = 255.0;
    if (!(v >= 0.0))
        v = 0.0;
    return static_cast<unsigned char>(v);
}

// Two values, stride doubles apart.
template <std::size_t Stride>
__m128d pairAt(const double* v)
{
    if constexpr (Stride == 1)
        return _mm_loadu_pd(v);
    else
        return _mm_unpacklo_pd(_mm_load_sd(v), _mm_load_sd(v + Stride));
}

// Part of a stretched picture: greyLevel((v - mn) * scale) of n values,
// each Stride doubles after the one before (the real parts of complex
// samples for 2), two at a time. The packed minimum and maximum pick what the
// comparisons of greyLevel pick, NaN included: min(255, v) keeps a NaN,
// max(v, 0) turns it into 0.
template <std::size_t Stride>
void stretchRow(const double* from, std::size_t n, double mn, double scale, unsigned char* row)
{
    const __m128d low = _mm_set1_pd(mn), factor = _mm_set1_pd(scale);
    const __m128d top = _mm_set1_pd(255.0), zero = _mm_setzero_pd();
    // Two levels, 0..255, in the low two 32-bit lanes.
    const auto levels = [&](const double* v) {
        const __m128d grey = _mm_max_pd(_mm_min_pd(top, _mm_mul_pd(_mm_sub_pd(pairAt<Stride>(v), low), factor)), zero);
        return _mm_cvttpd_epi32(grey);
    };
    std::size_t j = 0;
    // Eight at a time: the levels packed to bytes (they fit, so the
    // saturating packs keep them as they are).
    for (; j + 8 <= n; j += 8) {
        const __m128i a = _mm_unpacklo_epi64(levels(from + j * Stride), levels(from + (j + 2) * Stride));
        const __m128i b = _mm_unpacklo_epi64(levels(from + (j + 4) * Stride), levels(from + (j + 6) * Stride));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + j), _mm_packus_epi16(_mm_packs_epi32(a, b), a));
    }
    for (; j + 2 <= n; j += 2) {
        const __m128i pair = levels(from + j * Stride);
        row[j] = static_cast<unsigned char>(_mm_cvtsi128_si32(pair));
        row[j + 1] = static_cast<unsigned char>(_mm_cvtsi128_si32(_mm_srli_si128(pair, 4)));
    }
    for (; j < n; ++j)
        row[j] = greyLevel((from[j * Stride] - mn) * scale);
}

// Both extremes of count values, each Stride doubles after the one before,
// in one pass. A NaN first value is the answer, as every comparison with it
// fails; any other NaN is passed over, which is what the packed maximum and
// minimum do with a NaN as their first operand. Two packed pairs of running
// extremes may end on zeros of other signs than one running pair would,
// which no picture or trace line can show.
template <std::size_t Stride>
void extremesOf(const double* values, std::size_t count, double* smallest, double* largest)
{
    *smallest = *largest = 0.0;
    if (values == nullptr || count == 0)
        return;
    const double first = values[0];
    if (!(first == first)) {
        *smallest = *largest = first;
        return;
    }
    __m128d mn0 = _mm_set1_pd(first), mx0 = mn0, mn1 = mn0, mx1 = mn0;
    std::size_t i = 1;
    for (; i + 4 <= count; i += 4) {
        const __m128d a = pairAt<Stride>(values + i * Stride);
        const __m128d b = pairAt<Stride>(values + (i + 2) * Stride);
        mx0 = _mm_max_pd(a, mx0);
        mn0 = _mm_min_pd(a, mn0);
        mx1 = _mm_max_pd(b, mx1);
        mn1 = _mm_min_pd(b, mn1);
    }
    double mx[4], mn[4];
    _mm_storeu_pd(mx, mx0);
    _mm_storeu_pd(mx + 2, mx1);
    _mm_storeu_pd(mn, mn0);
    _mm_storeu_pd(mn + 2, mn1);
    for (; i < count; ++i) {
        const double v = values[i * Stride];
        if (v > mx[0])
            mx[0] = v;
        if (v < mn[0])
            mn[0] = v;
    }
    for (unsigned lane = 1; lane < 4; ++lane) {
        if (mx[lane] > mx[0])
            mx[0] = mx[lane];
        if (mn[lane] < mn[0])
            mn[0] = mn[lane];
    }
    *smallest = mn[0];
    *largest = mx[0];
}

// The span is truncated to an integer before the division, so a signal from
// 10.2 to 20.9 gets scale 25.5 and its highest samples saturate. A span below
// 1 gives scale +infinity: the minimum maps to 0 (0 * inf is NaN), all else to 255.
double stretchScale(double mn, double mx)
{
    const double range = std::fabs(std::trunc(mx - mn));
    return 255.0 / range;
}

// One row of pixels as complex samples: each value the real part, the
// imaginary part cleared.
void takeRow(const unsigned char* row, int n, Complex* line)
{
    for (int j = 0; j < n; ++j)
        line[j] = Complex(row[j], 0.0);
}

// The same for heights, two at a time: each pair widened to 32 bits and
// converted exactly, then stored beside its zeros.
void takeRow(const short* row, int n, Complex* line)
{
    const __m128d zero = _mm_setzero_pd();
    int j = 0;
    for (; j + 2 <= n; j += 2) {
        int pair[2] = {row[j], row[j + 1]};
        const __m128d v = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair)));
        _mm_storeu_pd(&line[j].re, _mm_unpacklo_pd(v, zero));
        _mm_storeu_pd(&line[j + 1].re, _mm_unpackhi_pd(v, zero));
    }
    for (; j < n; ++j)
        line[j] = Complex(row[j], 0.0);
}

// The integer part of v for a "%d" trace, saturated to the int range.
int traceInteger(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

bool imageSizeFits(int w, int h)
{
    return w > 0 && h > 0 && static_cast<long long>(w) * h <= UINT_MAX;
}

}  // namespace

Signal1D::Signal1D() : source(nullptr), count(0), samples(nullptr), width(0), height(0) {}

Signal1D::Signal1D(unsigned n) : source(nullptr), count(0), samples(nullptr), width(0), height(0)
{
    allocateSamples(n);
}

Signal1D::Signal1D(const Signal1D& other)
    : source(other.source), count(0), samples(nullptr), width(other.width), height(other.height)
{
    if (other.samples == nullptr)
        return;
    allocateSamples(other.count, false);
    if (samples != nullptr)
        std::uninitialized_copy_n(other.samples, count, samples);
}

template <typename Image>
void Signal1D::takePixels(const Image& img)
{
    if (!img.hasRows() || !imageSizeFits(img.getWidth(), img.getHeight()))
        return;
    // Every sample is written below, row by row.
    allocateSamples(static_cast<unsigned>(img.getWidth()) * static_cast<unsigned>(img.getHeight()), false);
    if (samples == nullptr)
        return;
    width = img.getWidth();
    height = img.getHeight();
    for (int i = 0; i < height; ++i) {
        const auto* row = img.getRow(i);
        Complex* line = samples + static_cast<unsigned>(i) * static_cast<unsigned>(width);
        takeRow(row, width, line);
    }
}

// Rows are walked in order; a picture without rows (failed allocation or
// refused file) gives a signal without samples.
Signal1D::Signal1D(ImageGray& img) : source(nullptr), count(0), samples(nullptr), width(0), height(0)
{
    takePixels(img);
}

Signal1D::Signal1D(ImageAFM& img) : source(&img), count(0), samples(nullptr), width(0), height(0)
{
    trace("Signal1D::Signal1D(ImageAFM &img) \n");
    takePixels(img);
}

Signal1D::~Signal1D()
{
    ::operator delete[](samples, sampleAlignment(sizeof(Complex) * static_cast<std::size_t>(count)));
    samples = nullptr;
    source = nullptr;
}

// A signal whose array cannot be had keeps no samples (count 0). The array
// is raw memory made into samples here: zeros, or left for the caller to
// fill when it writes every sample anyway (a copy, a picture's pixels), so
// that a large signal is not written twice. Complex is trivially
// destructible, so the array is given back without destructor calls. It
// starts on a cache line, a large one on a huge page (sampleAlignment).
static_assert(std::is_trivially_destructible<Complex>::value && std::is_trivially_copy_constructible<Complex>::value,
              "samples are raw memory, copied as bytes and released without destructor calls");

void Signal1D::allocateSamples(unsigned n, bool zeroed)
{
    const std::size_t bytes = sizeof(Complex) * static_cast<std::size_t>(n);
    samples = static_cast<Complex*>(::operator new[](bytes, sampleAlignment(bytes), std::nothrow));
    count = samples != nullptr ? n : 0;
    if (samples != nullptr && bytes >= kHugePage)
        madvise(samples, bytes, MADV_HUGEPAGE);
    if (samples != nullptr && zeroed)
        std::uninitialized_fill_n(samples, count, Complex());
}

void Signal1D::extremes(double* smallest, double* largest) const
{
    extremesOf<2>(samples != nullptr ? &samples[0].re : nullptr, count, smallest, largest);
}

double Signal1D::maximum() const
{
    double mn, mx;
    extremes(&mn, &mx);
    return mx;
}

double Signal1D::minimum() const
{
    double mn, mx;
    extremes(&mn, &mx);
    return mn;
}

// Real part of the sample a pixel falls on; 0 for a pixel past the last sample.
double Signal1D::realPartAt(long long index) const
{
    return index < static_cast<long long>(count) ? samples[index].re : 0.0;
}

template <typename FillRow>
ImageGray* Signal1D::picture(int w, int h, unsigned char past, FillRow fillRow) const
{
    ImageGray* img = new (std::nothrow) ImageGray(w, h);
    if (img == nullptr || !img->hasRows()) {
        delete img;
        return nullptr;
    }
    // Rows are walked in scan order.
    const long long n = static_cast<long long>(count);
    for (int i = 0; i < h; ++i) {
        unsigned char* row = img->getRow(i);
        const long long first = static_cast<long long>(i) * w;
        const int inside = first >= n ? 0 : static_cast<int>(std::min<long long>(w, n - first));
        const Complex* from = samples + (inside > 0 ? first : 0);
        fillRow(from, inside, row);
        std::fill(row + inside, row + w, past);
    }
    trace("getImage(%d, %d) : over\n", w, h);
    return img;
}

ImageGray* Signal1D::getImage(int w, int h) const
{
    const auto fillRow = [](const Complex* from, int n, unsigned char* row) {
        for (int j = 0; j < n; ++j)
            row[j] = greyLevel(from[j].re);
    };
    return picture(w, h, greyLevel(0.0), fillRow);
}

ImageGray* Signal1D::getImageStretched(int w, int h) const
{
    double mn = 0.0, mx = 0.0;
    extremes(&mn, &mx);
    const double scale = stretchScale(mn, mx);
    trace("Etalement dyn : %d %d %e\n", traceInteger(mn), traceInteger(mx), scale);
    const auto fillRow = [mn, scale](const Complex* from, int n, unsigned char* row) {
        stretchRow<2>(&from->re, static_cast<std::size_t>(n), mn, scale, row);
    };
    return picture(w, h, greyLevel((0.0 - mn) * scale), fillRow);
}

void Signal1D::stretchValues(const double* values, std::size_t n, unsigned char* pixels)
{
    double mn = 0.0, mx = 0.0;
    extremesOf<1>(values, n, &mn, &mx);
    stretchRow<1>(values, n, mn, stretchScale(mn, mx), pixels);
}

// Whole heights convert to doubles exactly, so their extremes are found as
// integers, and they are stretched a block at a time as doubles.
void Signal1D::stretchValues(const std::int16_t* values, std::size_t n, unsigned char* pixels)
{
    if (n == 0)
        return;
    std::int16_t low = values[0], high = values[0];
    for (std::size_t k = 1; k < n; ++k) {
        low = std::min(low, values[k]);
        high = std::max(high, values[k]);
    }
    const double mn = low, mx = high;
    const double scale = stretchScale(mn, mx);
    constexpr std::size_t kBlock = 1024;
    double block[kBlock];
    for (std::size_t k = 0; k < n; k += kBlock) {
        const std::size_t m = std::min(kBlock, n - k);
        for (std::size_t i = 0; i < m; ++i)
            block[i] = values[k + i];
        stretchRow<1>(block, m, mn, scale, pixels + k);
    }
}

ImageAFM* Signal1D::getImageAFM(unsigned* clipped) const
{
    unsigned held = 0;
    if (clipped != nullptr)
        *clipped = 0;
    trace("... ImageAFM* Signal1D::getImageAFM(%d,%d) \n", width, height);
    char name[48] = "";
    if (source != nullptr)
        std::snprintf(name, sizeof name, "[%d x %d]", source->getWidth(), source->getHeight());
    trace(" %s ", name);
    if (source == nullptr)
        return nullptr;
    trace("... get the source header\n");
    ImageAFM* img = new (std::nothrow) ImageAFM(ImageAFM::sameShapeAs(*source));
    if (img == nullptr || !img->hasRows()) {
        delete img;
        return nullptr;
    }
    int w = img->getWidth();
    int h = img->getHeight();
    trace("... fill the pixels %d %d\n", w, h);
    for (int i = 0; i < h; ++i) {
        short* row = img->getRow(i);
        for (int j = 0; j < w; ++j)
            row[j] = afm::truncatedHeight(realPartAt(static_cast<long long>(i) * w + j), &held);
    }
    if (clipped != nullptr)
        *clipped = held;
    trace("getImage: over\n");
    return img;
}

std::ostream& operator<<(std::ostream& out, const Signal1D& s)
{
    for (unsigned i = 0; i < s.count; ++i)
        out << s.samples[i];
    return out;
}

std::istream& operator>>(std::istream& in, Signal1D& s)
{
    for (unsigned i = 0; i < s.count; ++i)
        in >> s.samples[i];
    return in;
}

}  // namespace ostrel
