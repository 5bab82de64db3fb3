/*
 * Checks how Signal1D takes pictures in as complex samples and gives them back as grey or AFM
 * pictures, along with its extremes, copying and stream operators. The constructors put pixels
 * into the real parts, row after row; getImage clamps those, getImageStretched spreads them
 * between minimum and maximum, and getImageAFM writes 16-bit heights with the header of the image
 * the signal refers to. Trace text is compared literally, so a reworded or additional message
 * breaks a test. Returned pictures belong to the caller, which is why the tests delete them.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/signal/Signal1D.h"
#include "SignalTestSupport.h"

using namespace ostrel;

namespace {

// The imaginary parts grow as 0, 0.5, 1, ... so that an extreme or a pixel computed from anything
// but the real part would show.
Signal1D realSignal(const std::vector<double>& values)
{
    Signal1D s(static_cast<unsigned>(values.size()));
    for (unsigned i = 0; i < values.size(); ++i)
        s[i] = Complex(values[i], 0.5 * i);
    return s;
}

// A loaded AFM image of width x height made from heights, row after row.
struct LoadedAfm {
    LoadedAfm(int width, int height, const std::vector<short>& heights)
        : file(width, height, heights), image(file.path.c_str())
    {
    }
    // Must stay declared before image: members are initialised in this order, so the file is on
    // disk when image opens its path, and it is removed only after image is destroyed.
    AfmFile file;
    ImageAFM image;
};

}  // namespace

TEST(Image, GreyPictureBecomesSamplesInScanOrder)
{
    ImageGray img(2, 2);
    ASSERT_TRUE(img.hasRows());
    img.getRow(0)[0] = 10;
    img.getRow(0)[1] = 20;
    img.getRow(1)[0] = 30;
    img.getRow(1)[1] = 255;
    Signal1D s(img);
    ASSERT_EQ(s.getCount(), 4u);
    EXPECT_EQ(s.getWidth(), 2);
    EXPECT_EQ(s.getHeight(), 2);
    EXPECT_EQ(s.getSource(), nullptr);
    const double expected[] = {10, 20, 30, 255};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i].re, expected[i]);
        EXPECT_EQ(s[i].im, 0.0);
    }
}

TEST(Image, HeightsKeepTheirSignAndTheSourceIsReferred)
{
    LoadedAfm afm(3, 2, {-5, 0, 32767, -32768, 7, 1});
    ASSERT_TRUE(afm.image.hasRows());
    TraceCapture out;
    Signal1D s(afm.image);
    // Copying has to stay silent: the text expected below holds a single line, the one from the
    // image constructor.
    Signal1D copy(s);
    EXPECT_EQ(out.text(), "Signal1D::Signal1D(ImageAFM &img) \n");
    ASSERT_EQ(s.getCount(), 6u);
    const double expected[] = {-5, 0, 32767, -32768, 7, 1};
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(s[i].re, expected[i]);
        EXPECT_EQ(s[i].im, 0.0);
    }
    EXPECT_EQ(s.getSource(), &afm.image);
    // The copy refers to the caller's own image, not to a duplicate of it.
    EXPECT_EQ(copy.getSource(), &afm.image);
    EXPECT_EQ(copy.getWidth(), 3);
    EXPECT_EQ(copy.getHeight(), 2);
}

TEST(Image, PictureWithoutRowsGivesNoSamples)
{
    ImageGray refused(-1, 3);
    ASSERT_FALSE(refused.hasRows());
    Signal1D s(refused);
    EXPECT_EQ(s.getCount(), 0u);
    EXPECT_EQ(s.maximum(), 0.0);
    // With no samples these calls must simply return, and the noise search still answers 1.
    s.fft();
    s.cutLow(4);
    EXPECT_EQ(s.detectNoiseBand(10, 0.5f), 1u);
}

TEST(Image, ExtremesOfRealPartsAndOfEmptySignals)
{
    Signal1D s = realSignal({3, -2.5, 9, 9, -2.5, 1});
    EXPECT_EQ(s.maximum(), 9.0);
    EXPECT_EQ(s.minimum(), -2.5);
    EXPECT_EQ(Signal1D().maximum(), 0.0);
    EXPECT_EQ(Signal1D().minimum(), 0.0);
    EXPECT_EQ(Signal1D(0u).maximum(), 0.0);
}

// The extremes taken one sample after the other, as the stretch defines them.
void extremesInOrder(const std::vector<double>& values, double* mn, double* mx)
{
    *mn = *mx = values[0];
    // A NaN in front stays as both extremes, because comparisons with it are false; a later NaN is
    // skipped for the same reason. So {NaN, 3, -2, 7} gives NaN twice, while {3, NaN, -2, 7, NaN}
    // gives -2 and 7. The list must not be empty, since values[0] starts both.
    for (double v : values) {
        if (v > *mx)
            *mx = v;
        if (v < *mn)
            *mn = v;
    }
}

// Every pixel of a stretched picture against the formula, on signals where
// the packed rows and the running extremes could slip: NaN first or inside,
// infinities, zeros of both signs, saturation at both ends, odd lengths and
// pictures longer than the signal; the same pixels from the values alone
// (stretchValues).
TEST(Image, StretchOfEverySampleFollowsTheFormula)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> signals = {
        {nan, 3, -2, 7},
        {3, nan, -2, 7, nan},
        {-0.0, 0.0, -0.0},
        {1, inf, -5, 2, 3},
        {-inf, 4, 9},
        {2.5},
    };
    // A sine of amplitude 900 with rare spikes up and down, so the extremes sit at scattered
    // positions; at k = 0 both spikes apply and leave +1000.
    std::vector<double> wide;
    for (int k = 0; k < 1001; ++k)
        wide.push_back(std::sin(k * 0.37) * 900.0 + (k % 97 == 0 ? 5000.0 : 0.0) - (k % 89 == 0 ? 4000.0 : 0.0));
    signals.push_back(wide);
    QuietTrace quiet;
    for (const std::vector<double>& values : signals) {
        double mn, mx;
        extremesInOrder(values, &mn, &mx);
        Signal1D s = realSignal(values);
        // NaN never equals itself, so two NaN extremes need the second test; the == also accepts
        // either sign of zero.
        EXPECT_TRUE(s.maximum() == mx || (std::isnan(s.maximum()) && std::isnan(mx))) << values.size();
        EXPECT_TRUE(s.minimum() == mn || (std::isnan(s.minimum()) && std::isnan(mn))) << values.size();
        // A flat signal divides by 0 and gets the scale +infinity; an infinite range gets the
        // scale 0. Either way the minimum itself becomes NaN in the product (0 * infinity, or
        // infinity - infinity), which ends as black.
        const double scale = 255.0 / std::fabs(std::trunc(mx - mn));
        // Two rows more than the full ones leave 8 to 14 pixels past the last sample.
        const int w = 7, h = static_cast<int>(values.size()) / w + 2;
        ImageGray* img = s.getImageStretched(w, h);
        ASSERT_NE(img, nullptr);
        for (int i = 0; i < w * h; ++i) {
            // A missing sample enters the formula as 0.0, so its pixel depends on the minimum:
            // with extremes -2 and 7 the scale is 255 / 9 and the padding is 2 * 28.33 = 56.67,
            // stored as 56.
            double v = ((i < static_cast<int>(values.size()) ? values[i] : 0.0) - mn) * scale;
            if (v > 255.0)
                v = 255.0;
            // Written as a negation so that NaN also becomes 0; converting NaN to unsigned char
            // would be undefined.
            if (!(v >= 0.0))
                v = 0.0;
            ASSERT_EQ(img->getRow(i / w)[i % w], static_cast<unsigned char>(v)) << values.size() << " " << i;
        }
        // Prefilled with 77 so that an entry left unwritten does not pass for a black pixel.
        std::vector<unsigned char> pixels(values.size(), 77);
        Signal1D::stretchValues(values.data(), values.size(), pixels.data());
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(pixels[i], img->getRow(static_cast<int>(i) / w)[i % w]) << values.size() << " " << i;
        delete img;
    }
}

// Whole heights give the pixels their values as doubles give: the ends of
// the 16-bit range, a flat scan (scale +infinity), more than one block.
TEST(Image, StretchOfWholeHeightsEqualsTheirValues)
{
    // The first scan spans 65535, which does not fit in 16 bits, so the difference has to be
    // formed in a wider type.
    std::vector<std::vector<std::int16_t>> scans = {{-32768, 32767, 0, -1, 1}, {7, 7, 7}, {5}};
    std::vector<std::int16_t> long_;
    // 7919 is odd, so the products modulo 65536 do not repeat within 3001 steps; subtracting 32768
    // brings them into the 16-bit range.
    for (int k = 0; k < 3001; ++k)
        long_.push_back(static_cast<std::int16_t>((k * 7919) % 65536 - 32768));
    scans.push_back(long_);
    for (const std::vector<std::int16_t>& heights : scans) {
        const std::vector<double> values(heights.begin(), heights.end());
        // The two buffers start out different, 0 and 77, so an entry that both calls skipped would
        // still be noticed.
        std::vector<unsigned char> fromValues(values.size()), fromHeights(values.size(), 77);
        Signal1D::stretchValues(values.data(), values.size(), fromValues.data());
        Signal1D::stretchValues(heights.data(), heights.size(), fromHeights.data());
        EXPECT_EQ(fromHeights, fromValues) << heights.size();
    }
}

TEST(Image, ClampedPictureTruncatesAndSaturates)
{
    // 254.9 becomes 254 because the fraction is dropped, not rounded; NaN becomes 0.
    Signal1D s = realSignal({-3.7, 0.5, 254.9, 255, 300, NAN});
    TraceCapture out;
    ImageGray* img = s.getImage(3, 2);
    EXPECT_EQ(out.text(), "getImage(3, 2) : over\n");
    ASSERT_NE(img, nullptr);
    const int expected[] = {0, 0, 254, 255, 255, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(img->getRow(i / 3)[i % 3], expected[i]) << i;
    delete img;
}

TEST(Image, StretchTruncatesTheRangeBeforeDividing)
{
    // The range 10.7 is cut to 10, giving the scale 25.5. The middle sample is then 4.8 * 25.5 =
    // 122.4, so 122, and the top one 272.85, held at 255. Dividing by the full 10.7 would give 114
    // in the middle.
    Signal1D s = realSignal({10.2, 15.0, 20.9});
    TraceCapture out;
    ImageGray* img = s.getImageStretched(3, 1);
    EXPECT_EQ(out.text(), "Etalement dyn : 10 20 2.550000e+01\ngetImage(3, 1) : over\n");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getRow(0)[0], 0);
    EXPECT_EQ(img->getRow(0)[1], 122);
    EXPECT_EQ(img->getRow(0)[2], 255);
    delete img;
}

TEST(Image, StretchOfANarrowRangeIsBlackOrWhite)
{
    // The range 0.8 is cut to 0 and the scale is infinite: samples above the minimum go to
    // infinity and end at 255, while the minimum gives 0 * infinity, a NaN, and ends at 0.
    Signal1D s = realSignal({4.1, 4.6, 4.1, 4.9});
    TraceCapture out;
    ImageGray* img = s.getImageStretched(2, 2);
    EXPECT_EQ(out.text(), "Etalement dyn : 4 4 inf\ngetImage(2, 2) : over\n");
    ASSERT_NE(img, nullptr);
    const int expected[] = {0, 255, 0, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(img->getRow(i / 2)[i % 2], expected[i]) << i;
    delete img;
}

// A spectrum spans far more than an int: the trace saturates, the scale stays
// the true one instead of turning negative.
TEST(Image, StretchOfAHugeRangeStillScales)
{
    Signal1D s = realSignal({-1e12, 0.0, 1e12});
    TraceCapture out;
    ImageGray* img = s.getImageStretched(3, 1);
    EXPECT_EQ(out.text(), "Etalement dyn : -2147483648 2147483647 1.275000e-10\ngetImage(3, 1) : over\n");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getRow(0)[0], 0);
    // 1e12 * 1.275e-10 = 127.5, truncated.
    EXPECT_EQ(img->getRow(0)[1], 127);
    EXPECT_EQ(img->getRow(0)[2], 255);
    delete img;
}

// Asked for more pixels than there are samples, the picture is black past the
// last sample instead of reading beyond the array.
TEST(Image, PicturesLargerThanTheSignalArePaddedWithBlack)
{
    Signal1D s = realSignal({100, 200, 50});
    TraceCapture out;
    ImageGray* clamped = s.getImage(2, 2);
    ImageGray* stretched = s.getImageStretched(2, 2);
    ASSERT_NE(clamped, nullptr);
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(clamped->getRow(1)[0], 50);
    EXPECT_EQ(clamped->getRow(1)[1], 0);
    // The missing sample counts as 0, below the minimum 50: (0 - 50) * 1.7 = -85, held at 0.
    EXPECT_EQ(stretched->getRow(1)[1], 0);
    delete clamped;
    delete stretched;
    // A negative width gives no picture at all.
    EXPECT_EQ(s.getImage(-1, 2), nullptr);
}

// Truncated toward zero, then held at the ends of the 16-bit range: a value
// just past an end after truncation is not one that had to be held.
TEST(Image, AfmImageHoldsTruncatedHeightsInTheRange)
{
    LoadedAfm afm(2, 3, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(afm.image.hasRows());
    Signal1D s(afm.image);
    // Only 40000 and -32769 count as clipped. -32768.9 truncates to -32768, which fits, and NaN is
    // stored as 0 without being counted.
    const double values[] = {12.9, -12.9, 40000, -32769, std::nan(""), -32768.9};
    const short expected[] = {12, -12, 32767, -32768, 0, -32768};
    for (unsigned i = 0; i < 6; ++i)
        s[i] = Complex(values[i], 3.0);
    TraceCapture out;
    // Starts at a wrong value so that the call has to set it.
    unsigned clipped = 99;
    ImageAFM* saved = s.getImageAFM(&clipped);
    EXPECT_EQ(clipped, 2u);
    EXPECT_EQ(out.text(), "... ImageAFM* Signal1D::getImageAFM(2,3) \n [2 x 3] ... get the source header\n"
                          "... fill the pixels 2 3\ngetImage: over\n");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getWidth(), 2);
    EXPECT_EQ(saved->getHeight(), 3);
    EXPECT_EQ(saved->getDataOffset(), afm.image.getDataOffset());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(saved->getRow(i / 2)[i % 2], expected[i]) << i;
    EXPECT_EQ(afm.image.getRow(0)[0], 1);  // the source keeps its heights
    delete saved;
    // Far outside the int range, so the limits must be applied before any narrowing conversion.
    s[0] = Complex(1e15 + 7, 0.0);
    s[1] = Complex(-std::numeric_limits<double>::infinity(), 0.0);
    saved = s.getImageAFM(&clipped);
    ASSERT_NE(saved, nullptr);
    // The two new values plus the two still held from before; a count carried over from the first
    // call would give 6.
    EXPECT_EQ(clipped, 4u);
    EXPECT_EQ(saved->getRow(0)[0], 32767);
    EXPECT_EQ(saved->getRow(0)[1], -32768);
    delete saved;
}

TEST(Image, AfmImageNeedsASource)
{
    ImageGray img(2, 1);
    img.getRow(0)[0] = 1;
    img.getRow(0)[1] = 2;
    Signal1D fromGrey(img);
    // Made from a count alone, this signal has four samples but reports the size 0 x 0.
    Signal1D bySize(4u);
    struct Case {
        const Signal1D* signal;
        const char* trace;
    };
    const Case cases[] = {{&fromGrey, "... ImageAFM* Signal1D::getImageAFM(2,1) \n  "},
                          {&bySize, "... ImageAFM* Signal1D::getImageAFM(0,0) \n  "}};
    for (const Case& c : cases) {
        TraceCapture out;
        // The clip counter may be left out. The trace stops before the header message, as there is
        // no source to take a header from.
        EXPECT_EQ(c.signal->getImageAFM(), nullptr);
        EXPECT_EQ(out.text(), c.trace);
    }
}

TEST(Image, CopyAndOriginalLiveApart)
{
    LoadedAfm afm(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    Signal1D* original = new Signal1D(afm.image);
    Signal1D* copy = new Signal1D(*original);
    copy->fft();
    EXPECT_EQ((*original)[1].re, 2.0);
    // Bin 0 is the sum 1 + 2 + ... + 8 = 36, while the original's samples stay as loaded.
    EXPECT_EQ((*copy)[0].re, 36.0);
    // The original goes first, to show that the copy has its own samples and can still be
    // transformed back.
    delete original;
    EXPECT_EQ(copy->getSource(), &afm.image);
    copy->fftr();
    EXPECT_NEAR((*copy)[7].re, 8.0, 1e-12);
    delete copy;
    // Deleting both signals leaves the image intact: they refer to it without owning it.
    EXPECT_EQ(afm.image.getRow(1)[3], 8);
}

TEST(Image, StreamsWriteAndReadEverySample)
{
    Signal1D s(3u);
    s[0] = Complex(1.5, -2);
    s[1] = Complex(0, 0);
    s[2] = Complex(-3, 4.25);
    std::stringstream text;
    text << s;
    // The "+i" is written whatever the sign, so an imaginary part of -2 reads "+i-2".
    EXPECT_EQ(text.str(), "1.5+i-2\n0+i0\n-3+i4.25\n");
    std::istringstream in("7 8\n-1 -2\n0.5 0.25\n");
    // Reading takes plain pairs of numbers, and the count comes from the signal, which therefore
    // needs its size beforehand.
    Signal1D back(3u);
    in >> back;
    EXPECT_EQ(back[0].re, 7.0);
    EXPECT_EQ(back[1].im, -2.0);
    EXPECT_EQ(back[2].re, 0.5);
    EXPECT_EQ(back[2].im, 0.25);
}
