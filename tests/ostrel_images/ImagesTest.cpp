/*
 * Checks the raster images on small pictures whose samples follow a known formula, so that each
 * expected value can be worked out by hand. Sizes go in as width, then height, while samples are
 * reached by row, then column. The allocation and destructor cases also compare the captured trace
 * text, so the lifetime of each image relative to the capture matters. The grey conversion reads
 * its heights from a scan file written on the spot.
 */
#include <memory>

#include <gtest/gtest.h>

#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TraceCapture.h"

using namespace ostrel;

namespace {

// A 16-bit image with every sample set by f(row, column).
template <typename F>
void fill(ImageGeneric<short>& image, F f)
{
    // Writes straight into the rows, so the image must be allocated first.
    for (int i = 0; i < image.getHeight(); ++i)
        for (int j = 0; j < image.getWidth(); ++j)
            image.getRow(i)[j] = f(i, j);
}

TEST(Raster, DestructorTraceGivesTheHeight)
{
    TraceCapture out;
    {
        // The inner scope makes the destructors run before the trace is read. They run in reverse
        // order of declaration, hence 7, 200, 0; an image never allocated reports height 0.
        ImageGeneric<unsigned char> empty;
        ImageGray wide(300, 200);
        ImageGeneric<short> heights;
        heights.allocate(5, 7);
    }
    EXPECT_EQ(out.text(),
              "ImageGeneric<T>::~ImageGeneric() 7 \n"
              "ImageGeneric<T>::~ImageGeneric() 200 \n"
              "ImageGeneric<T>::~ImageGeneric() 0 \n");
}

TEST(Raster, AllocateAndReleaseEdgeSizes)
{
    ImageGeneric<short> noRows;
    EXPECT_EQ(noRows.allocate(4, 0), 0);
    EXPECT_TRUE(noRows.hasRows());
    EXPECT_EQ(noRows.release(), 0);
    EXPECT_EQ(noRows.release(), 0);
    EXPECT_FALSE(noRows.hasRows());
    EXPECT_EQ(noRows.getWidth(), 4);  // the size stays after release

    ImageGeneric<short> emptyRows;
    EXPECT_EQ(emptyRows.allocate(0, 3), 0);
    EXPECT_EQ(emptyRows.getHeight(), 3);

    TraceCapture out;
    ImageGeneric<short> negative;
    EXPECT_NE(negative.allocate(-1, 2), 0);
    EXPECT_FALSE(negative.hasRows());
    // All three images are still alive here, so no destructor line joins the message of the failed
    // allocation.
    EXPECT_EQ(out.text(), "Err!\n");
}

TEST(Raster, ExtremesAndScaledSample)
{
    ImageGeneric<short> none;
    EXPECT_EQ(none.getMax(), 0);
    EXPECT_EQ(none.getMin(), 0);

    ImageGeneric<short> one;
    one.allocate(1, 1);
    one.getRow(0)[0] = -17;
    EXPECT_EQ(one.getMax(), -17);
    EXPECT_EQ(one.getMin(), -17);

    ImageGeneric<short> image;
    image.allocate(3, 512);
    // Values run from -3000 to 2112, well inside a short.
    fill(image, [](int i, int j) { return static_cast<short>(i * 10 + j - 3000); });
    EXPECT_EQ(image.getMax(), 5110 + 2 - 3000);
    EXPECT_EQ(image.getMin(), -3000);
    // At the full size the last row and column are never reached.
    EXPECT_EQ(image.scaledSample(2, 511, 3, 512), 5100 + 1 - 3000);
    // The arguments are column, row, then the target width and height.
    EXPECT_EQ(image.scaledSample(0, 0, 3, 512), -3000);
}

TEST(Raster, GrayConversionOfHeights)
{
    ScratchDir dir;
    // Build an AFM image through a file: -32768, 0, 32767 on one line.
    std::string file = "\\Data offset: 64\r\n\\Valid data len X: 3\r\n\\Valid data len Y: 1\r\n";
    // Pads the header to the 64 bytes it declares as data offset, so the samples start exactly
    // there.
    file.resize(64, '\0');
    // Low byte first: 0x00 0x80 is -32768 and 0xFF 0x7F is 32767.
    const unsigned char samples[] = {0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F};
    file.append(reinterpret_cast<const char*>(samples), sizeof samples);
    writeBytes(dir.file("three.afm"), file);
    ImageAFM image(dir.file("three.afm").c_str());
    ASSERT_EQ(image.status(), afm::ReadStatus::Ok);
    const std::unique_ptr<ImageGray> gray(image.toImageGray(4, 1));
    ASSERT_TRUE(gray);
    // Column j of 4 falls on sample (2 j) / 4.
    EXPECT_EQ(gray->getRow(0)[0], 0);
    EXPECT_EQ(gray->getRow(0)[1], 0);
    // (2 x 2) / 4 is sample 1, height 0, which lands mid-scale at 127. The highest sample is never
    // picked.
    EXPECT_EQ(gray->getRow(0)[2], 127);
    EXPECT_EQ(gray->getRow(0)[3], 127);
    const std::unique_ptr<ImageGray> full(image.toImageGray(3, 1));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->getRow(0)[1], 0);  // (2 x 1) / 3 is sample 0
    EXPECT_EQ(full->getRow(0)[2], 127);

    ImageAFM nothing("/nonexistent/file");
    EXPECT_EQ(nothing.toImageGray(2, 2), nullptr);
}

struct RescaleCase {
    int from, to;
    int newIndex, oldIndex;
};

TEST(Raster, RescaleNearestNeighbour)
{
    // The old index is the new one times from / to, rounded down: 255 x 0.390625 = 99.6 gives 99.
    const RescaleCase cases[] = {
        {512, 256, 1, 2},  // step 2.0 keeps even rows and columns
        {512, 256, 255, 510},
        {100, 256, 255, 99},  // step 0.390625
        {100, 256, 3, 1},
        {256, 256, 200, 200},
        {3, 1000, 999, 2},
        {1000, 3, 2, 666},
    };
    for (const RescaleCase& c : cases) {
        ImageGray picture(c.from, c.from);
        for (int i = 0; i < c.from; ++i)
            for (int j = 0; j < c.from; ++j)
                picture.getRow(i)[j] = static_cast<unsigned char>((i * 7 + j) & 0xFF);
        picture.rescale(c.to, c.to);
        ASSERT_EQ(picture.getWidth(), c.to);
        ASSERT_EQ(picture.getHeight(), c.to);
        const int o = c.oldIndex;
        EXPECT_EQ(picture.getRow(c.newIndex)[c.newIndex], static_cast<unsigned char>((o * 7 + o) & 0xFF))
            << c.from << " -> " << c.to << " at " << c.newIndex;
        // In row 0 only the column counts, so a column error can't be hidden by a row error.
        EXPECT_EQ(picture.getRow(0)[c.newIndex], static_cast<unsigned char>(o & 0xFF));
    }
}

TEST(Raster, RescaleToNothingKeepsThePicture)
{
    ImageGray picture(2, 2);
    picture.getRow(1)[1] = 9;
    // One zero side is enough to leave size and samples untouched.
    picture.rescale(0, 5);
    EXPECT_EQ(picture.getWidth(), 2);
    EXPECT_EQ(picture.getRow(1)[1], 9);
}

}  // namespace
