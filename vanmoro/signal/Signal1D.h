#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "afm/AfmLayout.h"
#include "afm/DefaultInitAllocator.h"
#include "afm/ReadStatus.h"
#include "afm/WriteResult.h"
#include "vanmoro/signal/ComplexF.h"
#include "vanmoro/signal/FilterOptions.h"

namespace afm {
struct AfmRead;
}

namespace vanmoro {

// An AFM height image as one complex signal in scan order (sample i * width + j
// is row i, column j), with the header bytes of the file it came from. It is
// both the image a view draws and the signal the transforms and filters work on.
//
// The signal starts empty (it owns no samples) and not loaded (it holds no
// image). Reading a file or copying a non-empty signal fills it; transforms and
// filters change the samples in place and leave sizes, flags and header alone.
class Signal1D {
public:
    // Empty and not loaded.
    Signal1D();
    // count samples, all 0 + 0i; not empty, not loaded, no image size.
    explicit Signal1D(unsigned count);
    // Deep copies, as copyFrom makes them.
    Signal1D(const Signal1D& other);
    Signal1D& operator=(const Signal1D& other);
    ~Signal1D();

    // Makes this signal an independent copy of other. With equal counts the
    // sample array is reused; copying an empty signal empties this one.
    void copyFrom(const Signal1D& other);

    // Real part of sample i = a's minus b's, for i below this signal's count;
    // imaginary parts stay. a and b must hold at least that many samples.
    void setRealDifference(const Signal1D& a, const Signal1D& b);

    // k when count = 2^k with k >= 1, else 0.
    unsigned log2Count() const;
    // In-place FFT: direction 1 forward, e^(+2 pi i nk/N) without scaling;
    // -1 inverse, e^(-2 pi i nk/N) divided by N. Counts that are not a power
    // of two (or below 2) are left as they are. False, the samples as they
    // were, when the transform's working memory cannot be had.
    bool transform(signed char direction);
    bool fft() { return transform(1); }
    bool fftr() { return transform(-1); }

    // Reads an AFM file: the header block of D bytes, then Y lines of X signed
    // 16-bit little-endian heights. A file that does not open, or whose header
    // describes no image the file holds, leaves the signal as it was;
    // loadStatus() tells why.
    void load(const char* path);
    // The same from an input judged by the shared header library (a file or
    // a byte range in memory), read from where the judging left it.
    void load(afm::AfmInput& judged);
    afm::ReadStatus loadStatus() const { return lastStatus; }
    // The system's error number when the last file did not open (CannotOpen), else 0.
    int loadError() const { return lastError; }
    // Makes this signal a loaded image of width x height heights held in
    // memory, without a header. Refused (signal unchanged, loadStatus set)
    // when width x height is 0 or beyond 32 bits.
    void loadHeights(const float* heights, unsigned width, unsigned height);

    // Real part of the sample that raster position (row, column) of a raster
    // of (rowSpan + 1) x (columnSpan + 1) points falls on; 0 outside the image.
    float sampleAt(unsigned row, unsigned column, unsigned columnSpan, unsigned rowSpan) const;
    // Smallest and largest real part; 0 for a signal without samples.
    float minimum() const;
    float maximum() const;

    unsigned char isLoaded() const { return loaded; }
    unsigned char isEmpty() const { return empty; }
    unsigned getCount() const { return count; }
    unsigned getWidth() const { return width; }
    unsigned getHeight() const { return height; }
    unsigned getHeaderLength() const { return static_cast<unsigned>(header.size()); }
    // Null when the signal has no header.
    const unsigned char* getHeader() const { return header.data(); }
    // What followed the image in its file (the further images), kept to be written back.
    std::size_t getTrailerLength() const { return trailer.size(); }
    const unsigned char* getTrailer() const { return trailer.data(); }

    // Writes the signal as an AFM file: the header block and further images
    // of the file it was read from, byte for byte, around the real parts
    // rounded to the nearest whole height and held within -32768..32767 (NaN
    // gives 0). The file is replaced only once all of it was written.
    // *clipped, when given, is the number of heights held at an end.
    afm::WriteResult save(const char* path, unsigned* clipped = nullptr) const;
    // Sample k, k below getCount(); no bounds check.
    ComplexF getSample(unsigned k) const { return samples[k]; }
    // Writes sample k when k is below getCount().
    void setSample(unsigned k, ComplexF value);
    // The sample array (null when empty), for bulk access.
    ComplexF* data() { return samples.get(); }
    const ComplexF* data() const { return samples.get(); }

    // Spectrum filters. A spectrum has count bins: bin k stands for k cycles
    // per count samples, bins k and count - k mirror each other.
    //
    // Automatic low cut with the tolerance of the options (as a fraction of
    // the height span), or a specific low or high cut of filterWidth/128 of
    // the image width; the automatic mode takes precedence, then the low cut.
    void filterSpectrum(FilterOptions options);
    // Keeps only the lowest frequencies, up to the edge of the strong
    // low-frequency content (searched up to the image width), zeroing the rest.
    void cutNoiseBand(FilterOptions options);
    // Finds the edge j of the low-frequency content (scan from bin 0, up to
    // limit) and calls cutLow(j).
    void autoCutLow(unsigned limit, float tolerance);
    // Zeroes width/2 + 1 bins at each end of the spectrum.
    void cutLow(int width);
    // Zeroes 2 * (width/2) + 1 bins centred on bin count/2; nothing when that
    // band is wider than the spectrum.
    void cutHigh(int width);
    // Samples first..last, both included, become 0 + 0i; never beyond the last sample.
    void zeroRange(unsigned first, unsigned last);

    // Row by row, real parts above level become the mean of that row's real
    // parts below level (0 when there are none).
    void threshold(float level);

private:
    unsigned noiseEdge(unsigned limit, double tolerance) const;
    void release();
    // Takes the scan the AFM reader read, or keeps what the signal held.
    void adoptScan(afm::AfmRead read);
    void adoptImage(std::unique_ptr<ComplexF[]> values, unsigned width, unsigned height, afm::ReadBuffer<unsigned char> header,
                    afm::ReadBuffer<unsigned char> trailer);

    unsigned width;
    unsigned height;
    unsigned count;
    std::unique_ptr<ComplexF[]> samples;  // count of them unless empty
    unsigned char empty;
    unsigned char loaded;
    // The header block of the file (its length the data offset) and what
    // followed the image in it; empty (and without storage) when none.
    afm::ReadBuffer<unsigned char> header;
    afm::ReadBuffer<unsigned char> trailer;
    afm::ReadStatus lastStatus;
    int lastError;
};

}  // namespace vanmoro
