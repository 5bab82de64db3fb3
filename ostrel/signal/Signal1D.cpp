#include "ostrel/signal/Signal1D.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <istream>
#include <new>
#include <ostream>

#include "ostrel/images/HeightSample.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

namespace {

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
    allocateSamples(other.count);
    for (unsigned i = 0; i < count; ++i)
        samples[i] = other.samples[i];
}

template <typename Image>
void Signal1D::takePixels(const Image& img)
{
    if (!img.hasRows() || !imageSizeFits(img.getWidth(), img.getHeight()))
        return;
    allocateSamples(static_cast<unsigned>(img.getWidth()) * static_cast<unsigned>(img.getHeight()));
    if (samples == nullptr)
        return;
    width = img.getWidth();
    height = img.getHeight();
    for (int i = 0; i < height; ++i) {
        const auto* row = img.getRow(i);
        Complex* line = samples + static_cast<unsigned>(i) * static_cast<unsigned>(width);
        for (int j = 0; j < width; ++j)
            line[j] = Complex(row[j], 0.0);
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
    delete[] samples;
    samples = nullptr;
    source = nullptr;
}

// A signal whose array cannot be had keeps no samples (count 0).
void Signal1D::allocateSamples(unsigned n)
{
    samples = new (std::nothrow) Complex[n];
    count = samples != nullptr ? n : 0;
}

double Signal1D::extreme(bool largest) const
{
    if (samples == nullptr || count == 0)
        return 0.0;
    double best = samples[0].re;
    for (unsigned i = 1; i < count; ++i) {
        double v = samples[i].re;
        if (largest ? v > best : v < best)
            best = v;
    }
    return best;
}

double Signal1D::maximum() const
{
    return extreme(true);
}

double Signal1D::minimum() const
{
    return extreme(false);
}

// Real part of the sample a pixel falls on; 0 for a pixel past the last sample.
double Signal1D::realPartAt(long long index) const
{
    return index < static_cast<long long>(count) ? samples[index].re : 0.0;
}

template <typename ToGrey>
ImageGray* Signal1D::picture(int w, int h, ToGrey toGrey) const
{
    ImageGray* img = new (std::nothrow) ImageGray(w, h);
    if (img == nullptr || !img->hasRows()) {
        delete img;
        return nullptr;
    }
    for (int i = 0; i < h; ++i) {
        unsigned char* row = img->getRow(i);
        for (int j = 0; j < w; ++j)
            row[j] = toGrey(realPartAt(static_cast<long long>(i) * w + j));
    }
    trace("getImage(%d, %d) : over\n", w, h);
    return img;
}

ImageGray* Signal1D::getImage(int w, int h) const
{
    return picture(w, h, [](double v) { return greyLevel(v); });
}

// The span is truncated to an integer before the division, so a signal from
// 10.2 to 20.9 gets scale 25.5 and its highest samples saturate. A span below
// 1 gives scale +infinity: the minimum maps to 0 (0 * inf is NaN), all else to 255.
ImageGray* Signal1D::getImageStretched(int w, int h) const
{
    double mx = maximum();
    double mn = minimum();
    double range = std::fabs(std::trunc(mx - mn));
    double scale = 255.0 / range;
    trace("Etalement dyn : %d %d %e\n", traceInteger(mn), traceInteger(mx), scale);
    return picture(w, h, [mn, scale](double v) { return greyLevel((v - mn) * scale); });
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
    ImageAFM* img = new (std::nothrow) ImageAFM(*source);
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
            row[j] = afm::saturatedHeight(std::trunc(realPartAt(static_cast<long long>(i) * w + j)), &held);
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
