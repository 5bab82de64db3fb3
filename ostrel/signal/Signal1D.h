#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "ostrel/signal/Complex.h"

namespace ostrel {

class ImageAFM;
class ImageGray;

// A whole image as one long complex signal in scan order: the pixel of row i,
// column j is sample i * width + j. The forward transform turns the samples
// into their spectrum in place (bin k = k cycles per count samples, bins k and
// count - k mirror each other) and the inverse turns them back.
class Signal1D {
public:
    Signal1D();
    // count samples, all 0 + 0i; no image size, no source.
    explicit Signal1D(unsigned count);
    // Deep copy of the samples; the copy refers to the same source image.
    Signal1D(const Signal1D& other);
    Signal1D& operator=(const Signal1D&) = delete;
    // Grey levels 0..255 as real parts; no source.
    explicit Signal1D(ImageGray& img);
    // Signed heights as real parts; refers to img (not owned) for saving.
    explicit Signal1D(ImageAFM& img);
    ~Signal1D();

    unsigned getCount() const { return count; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    ImageAFM* getSource() const { return source; }
    // No bounds check: i < getCount().
    Complex& operator[](unsigned i) { return samples[i]; }
    const Complex& operator[](unsigned i) const { return samples[i]; }

    // Largest / smallest real part; 0.0 for a signal without samples.
    double maximum() const;
    double minimum() const;

    // New w x h grey pictures of the real parts, owned by the caller; null
    // when the picture cannot be allocated. Pixels beyond the last sample are 0.
    // getImage clamps to 0..255; getImageStretched maps minimum..maximum onto it.
    ImageGray* getImage(int w, int h) const;
    ImageGray* getImageStretched(int w, int h) const;
    // The pixels getImageStretched gives, row after row, for a signal of n
    // samples (w x h = n) whose real parts are values[0 .. n), without making
    // the signal or tracing; into pixels[0 .. n).
    static void stretchValues(const double* values, std::size_t n, unsigned char* pixels);
    // The same for whole heights.
    static void stretchValues(const std::int16_t* values, std::size_t n, unsigned char* pixels);
    // New height image with the source's header, owned by the caller; null
    // without a source or when the image cannot be allocated. The heights are
    // the real parts truncated toward zero and held within -32768..32767
    // (NaN gives 0); *clipped, when given, is the number of heights held.
    ImageAFM* getImageAFM(unsigned* clipped = nullptr) const;

    // k when count = 2^k (k >= 1), otherwise 0.
    unsigned log2Count() const;
    // In place; direction 1: forward, positive exponent, no scaling;
    // -1: inverse, negative exponent, divided by count. A count that is not a
    // power of two (or below 2) is left untouched. False, the samples as they
    // were, when the transform's working memory cannot be had.
    bool transform(signed char direction);
    bool fft() { return transform(1); }
    bool fftr() { return transform(-1); }

    // First bin from 1 upward whose squared real part falls to the squared
    // mean level of the central quarter of the spectrum plus tolerance, or
    // limit when none does up to limit (1 at least).
    unsigned detectNoiseBand(unsigned limit, float tolerance);
    // Zeroes samples first..last (inclusive), never beyond the last one.
    void zeroRange(unsigned first, unsigned last);
    // Zeroes width/2 + 1 bins from bin 0 up and width/2 bins at the top end.
    void cutLow(int width);
    // Zeroes 2 * (width/2) + 1 bins centred on bin count/2.
    void cutHigh(int width);

    friend std::ostream& operator<<(std::ostream& out, const Signal1D& s);
    friend std::istream& operator>>(std::istream& in, Signal1D& s);

private:
    void allocateSamples(unsigned n, bool zeroed = true);
    // Sample i x width + j = pixel (i, j), imaginary part 0; nothing when the
    // image has no rows or its size does not fit the sample count.
    template <typename Image>
    void takePixels(const Image& img);
    void extremes(double* smallest, double* largest) const;
    double realPartAt(long long index) const;
    // A w x h picture whose pixels that fall on samples (in scan order)
    // fillRow(samples, n, row) gives, the others past: the level of a real
    // part of 0. Null when it cannot be allocated.
    template <typename FillRow>
    ImageGray* picture(int w, int h, unsigned char past, FillRow fillRow) const;

    ImageAFM* source;
    unsigned count;
    Complex* samples;
    int width;
    int height;
};

// One sample per line, in order, in the text form of Complex.
std::ostream& operator<<(std::ostream& out, const Signal1D& s);
// Reads getCount() samples into the existing array.
std::istream& operator>>(std::istream& in, Signal1D& s);

}  // namespace ostrel
