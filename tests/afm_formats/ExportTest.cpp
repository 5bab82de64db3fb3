// The files made for the field's other programs: a Gwyddion Simple Field in
// metres and a NumPy array in nanometres, read back by the viewer and by
// NumPy themselves.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "afm/ChannelList.h"
#include "afm/ChannelSamples.h"
#include "afmclean/GsfEncoder.h"
#include "afmclean/NpyEncoder.h"
#include "tests/afm_formats/FieldReaders.h"
#include "tests/afm_formats/FormatFixtures.h"
#include "tests/support/TestFiles.h"
#include "tools/WideScan.h"

namespace {

// The counts stay in the file's line order. Turning the rows is left to the encoders, and that is
// what these tests check.
struct Image {
    afm::AfmChannel channel;
    std::vector<double> counts;
};

// Takes the first image, so callers must pass files whose height image comes first. With no image
// at all, at(0) throws and the test fails there.
Image heightImage(const std::string& bytes)
{
    Image image;
    image.channel = afm::listChannels(bytes.data(), bytes.size()).at(0);
    image.counts = afm::channelHeights(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       image.channel);
    return image;
}

// Built from the range and not from a C string, so zero bytes inside the data survive.
std::string asText(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(GsfFiles, HeaderPaddedAndFloatsInMetresTopEdgeFirst)
{
    afm::ChannelScale scale;
    scale.perCount = 0.5;
    scale.unit = "nm";
    scale.widthNm = 3000;
    scale.heightNm = 1500;
    const std::vector<double> counts{1, 2, 3, 4, 5, 6};  // 3 x 2, first line 1 2 3
    const std::string gsf = asText(afmclean::encodeGsf(counts, 3, 2, scale, "Height"));
    // The header is plain text, so the first zero byte marks its end.
    const std::size_t end = gsf.find('\0');
    ASSERT_NE(end, std::string::npos);
    const std::string header = gsf.substr(0, end);
    EXPECT_EQ(header.rfind("Gwyddion Simple Field 1.0\n", 0), 0u);
    for (const char* line : {"\nXRes = 3\n", "\nYRes = 2\n", "\nXYUnits = m\n", "\nZUnits = m\n", "\nTitle = Height\n"})
        EXPECT_NE(header.find(line), std::string::npos) << line;
    // The 9 skips the line break and \"XReal = \". The comparison is exact, so the header must
    // carry enough digits to give back the same double.
    EXPECT_EQ(std::strtod(header.c_str() + header.find("\nXReal = ") + 9, nullptr), 3000 * 1e-9);
    EXPECT_EQ(std::strtod(header.c_str() + header.find("\nYReal = ") + 9, nullptr), 1500 * 1e-9);
    // Found from the end of the file, 4 bytes a sample, so that the padding can be checked without
    // trusting it.
    const std::size_t data = gsf.size() - 4 * counts.size();
    EXPECT_EQ(data % 4, 0u);
    EXPECT_GT(data, end) << "at least one zero byte";
    // Only zeros lie between text and data. This finds the right place because the first float,
    // 2e-9, does not itself begin with a zero byte; other counts or another scale could break
    // that.
    EXPECT_EQ(gsf.find_first_not_of('\0', end), data);
    float values[6];
    std::memcpy(values, gsf.data() + data, sizeof values);
    // The second stored line, 4 5 6, comes first, and each count is worth 0.5 nm: 4 becomes 2e-9
    // m.
    const float expected[6] = {4 * 0.5e-9f, 5 * 0.5e-9f, 6 * 0.5e-9f, 1 * 0.5e-9f, 2 * 0.5e-9f, 3 * 0.5e-9f};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(values[k], expected[k]);

    // Without a scale: counts, no unit, one unit a sample.
    const std::string plain = asText(afmclean::encodeGsf(counts, 3, 2, afm::ChannelScale(), ""));
    EXPECT_EQ(plain.find("ZUnits"), std::string::npos);
    EXPECT_NE(plain.find("\nXReal = 3\n"), std::string::npos);
    // Six floats take the last 24 bytes. The first is the bare count 4: the rows are turned even
    // when there is no scale.
    float first;
    std::memcpy(&first, plain.data() + plain.size() - 24, 4);
    EXPECT_EQ(first, 4.0f);
}

// The viewer reads both the scan and our export of it, and the two results are compared, so no
// expected values have to be kept here.
TEST(GsfFiles, ViewerOpensThemInMetresAsItShowsTheScan)
{
    if (const std::string why = whyRealScansCannotRun(true); !why.empty())
        GTEST_SKIP() << why;
    ScratchDir scratch;
    for (const RealScan& scan : realScans()) {
        SCOPED_TRACE(scan.file);
        std::string bytes = readRealScan(scan);
        // The narrow pass must come first, because the wide pass replaces bytes with the widened
        // scan.
        for (bool wide : {false, true}) {
            if (wide) {
                std::string error;
                const std::vector<unsigned char> made =
                    widenScan(std::vector<unsigned char>(bytes.begin(), bytes.end()), &error);
                bytes = asText(made);
            }
            const std::string source = scratch.file(wide ? "wide.000" : "narrow.000");
            writeBytes(source, bytes);
            const Image image = heightImage(bytes);
            const std::string gsf = scratch.file("height.gsf");
            writeBytes(gsf, asText(afmclean::encodeGsf(image.counts, image.channel.width, image.channel.height,
                                                       image.channel.scale, image.channel.name)));
            // Both calls convert into the same scratch file. That works because each one deletes
            // the old file first and returns its images in memory.
            const std::vector<ViewerImage> fromGsf = readWithViewer(gsf, scratch.path);
            const std::vector<ViewerImage> fromScan = readWithViewer(source, scratch.path);
            ASSERT_EQ(fromGsf.size(), 1u);
            ASSERT_FALSE(fromScan.empty());
            const ViewerImage& field = fromGsf[0];
            EXPECT_EQ(field.xres, fromScan[0].xres);
            EXPECT_EQ(field.yres, fromScan[0].yres);
            EXPECT_NEAR(field.xreal, fromScan[0].xreal, 1e-15);
            EXPECT_NEAR(field.yreal, fromScan[0].yreal, 1e-15);
            EXPECT_EQ(field.unitXY, "m");
            EXPECT_EQ(field.unitZ, "m");
            EXPECT_EQ(field.title, image.channel.name);
            // Its heights where the viewer has the scan's, to a float's precision.
            ASSERT_EQ(field.data.size(), fromScan[0].data.size());
            double worst = 0, largest = 0;
            for (std::size_t s = 0; s < field.data.size(); ++s) {
                largest = std::max(largest, std::fabs(fromScan[0].data[s]));
                worst = std::max(worst, std::fabs(field.data[s] - fromScan[0].data[s]));
            }
            // Rounding to a float costs at most about 6e-8 of a value, so 1e-6 of the largest
            // height leaves room for that and for little else.
            EXPECT_LE(worst, 1e-6 * largest);
        }
    }
}

// NumPy does the comparison itself. The script gets the exported array, the raw counts and the
// worth of one count, and repeats the sum independently.
TEST(NpyFiles, NumPyLoadsThemInNanometresTopEdgeFirst)
{
    const std::string python = numpyPython();
    if (python.empty())
        GTEST_SKIP() << "NumPy is not installed for the system's Python";
    ScratchDir scratch;
    std::vector<Image> images;
    // Five by three samples: unequal sides show up swapped dimensions, and with an odd number of
    // lines the middle one has to stay where it is.
    const std::string fixture = fixtureFile({"\\@Sens. Zsens: V 11.42123 nm/V"},
                                            {[] {
                                                 auto section = imageSection("Height", "Height", 5, 3, 4);
                                                 section.push_back("\\@2:Z scale: V [Sens. Zsens] (1 V/LSB) 48.7 V");
                                                 return section;
                                             }()});
    images.push_back(heightImage(fixture));
    // Without the real scan the test still runs on the made-up files.
    const std::string real = readRealScan(realScans().back());
    if (!real.empty())
        images.push_back(heightImage(real));
    // This image has no Z scale line, so the array must hold the counts unchanged; the factor
    // passed to the script is then 1.
    images.push_back(heightImage(fixtureFile({}, {imageSection("Height", "Height", 4, 2, 2)})));  // counts only
    for (std::size_t n = 0; n < images.size(); ++n) {
        const Image& image = images[n];
        SCOPED_TRACE(n);
        const std::string npy = scratch.file("heights.npy");
        const std::string raw = scratch.file("counts.raw");
        writeBytes(npy, asText(afmclean::encodeNpy(image.counts, image.channel.width, image.channel.height,
                                                   image.channel.scale)));
        // The doubles are written as they lie in memory, and the script reads them as
        // little-endian '<f8', so the test needs a little-endian machine.
        writeBytes(raw, std::string(reinterpret_cast<const char*>(image.counts.data()), 8 * image.counts.size()));
        char perCount[40];
        // Seventeen significant digits bring back exactly the same double. With fewer, the
        // script's exact array_equal could fail on a correct file.
        std::snprintf(perCount, sizeof perCount, "%.17g", image.channel.scale.perCount > 0 ? image.channel.scale.perCount : 1.0);
        // The stored lines from the last to the first, each count times one count's worth.
        const std::string check =
            "import numpy, sys\n"
            "a = numpy.load(sys.argv[1])\n"
            "c = numpy.fromfile(sys.argv[2], '<f8').reshape(" + std::to_string(image.channel.height) + ", " +
            std::to_string(image.channel.width) + ")\n"
            "assert a.dtype == numpy.float64 and a.flags.c_contiguous, a.dtype\n"
            "assert a.shape == c.shape, a.shape\n"
            "assert numpy.array_equal(a, c[::-1] * float(sys.argv[3]))\n"
            "print('same')\n";
        writeBytes(scratch.file("check.py"), check);
        std::string output;
        // Python reports a failed assertion on standard error; 2>&1 brings it into output, so the
        // test can print it.
        EXPECT_EQ(runCommand(python + " " + scratch.file("check.py") + " " + npy + " " + raw + " " + perCount + " 2>&1",
                             &output),
                  0)
            << output;
        // Shows that the script reached its last line and printed nothing else, such as a warning.
        EXPECT_EQ(output, "same\n");
    }
}

}  // namespace
