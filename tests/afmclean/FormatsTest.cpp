// afmclean on the scans of current instruments: 4-byte images, every image
// listed and one picked by name, heights in nanometres, previews in the
// instrument's orientation, and the files for the field's other programs,
// each read back by our reader and by the field's own readers.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "afm/AfmRead.h"
#include "afm/ChannelList.h"
#include "afm/ChannelSamples.h"
#include "afm/ShownRows.h"
#include "afmclean/SavedHeight.h"
#include "cleaning/Cleaners.h"
#include "tests/afm_formats/FieldReaders.h"
#include "tests/afm_formats/FormatFixtures.h"
#include "tests/afmclean/RunProgram.h"
#include "tests/support/TestFiles.h"
#include "tools/WideScan.h"

namespace {

// Looks the scan up by its exact file name and throws when there is none, so a misspelt name ends
// the test with that name in the message. The std::string around scan.file makes == compare text,
// where two char pointers would compare addresses.
const RealScan& realScan(const char* file)
{
    for (const RealScan& scan : realScans())
        if (std::string(scan.file) == file)
            return scan;
    throw std::invalid_argument(file);
}

// widenScan works on byte vectors and the file helpers on strings, so the bytes are copied in and
// out. Both copies go from begin to end, because a scan is binary and a zero byte must not cut it
// short.
std::string wideCopy(const std::string& narrow)
{
    std::string error;
    const std::vector<unsigned char> wide = widenScan(std::vector<unsigned char>(narrow.begin(), narrow.end()), &error);
    return std::string(wide.begin(), wide.end());
}

// Finds the first scan whose path ends in name, since the report holds full paths under a scratch
// folder. The length is tested first: with a path shorter than name the unsigned subtraction would
// wrap and compare would throw. For "narrow-07.000", 13 characters, a path of 30 is compared from
// position 17. The pointer returned points into report, which must outlive it; nullptr means no
// match, and callers assert on that before they follow it.
const nlohmann::json* scanEntry(const nlohmann::json& report, const std::string& name)
{
    for (const nlohmann::json& scan : report["scans"])
        if (scan["path"].get<std::string>().size() >= name.size() &&
            scan["path"].get<std::string>().compare(scan["path"].get<std::string>().size() - name.size(), name.size(), name) == 0)
            return &scan;
    return nullptr;
}

// Reads one image's samples, in counts, out of a whole file held in memory. The channel carries
// the place and size of the samples, so one listed from the source can also read the saved file
// once both are known to have the same size and header.
std::vector<double> countsOf(const std::string& bytes, const afm::AfmChannel& channel)
{
    return afm::channelHeights(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), channel);
}

// Highest less lowest value: {3, -2, 7} gives 9. values must not be empty, as both iterators would
// then be the end and could not be read.
double rangeOf(const std::vector<double>& values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

class Formats : public ::testing::Test {
protected:
    // A skip raised here keeps the test body from running. The narrow and the widened scan-07 come
    // from the same recording, so the 2-byte and 4-byte paths meet the same image; scan-03 adds a
    // wide file with a single image.
    void SetUp() override
    {
        if (const std::string why = whyRealScansCannotRun(false); !why.empty())
            GTEST_SKIP() << why;
        std::filesystem::create_directories(in);
        writeBytes(in + "/narrow-07.000", readRealScan(realScan("scan-07.000")));
        writeBytes(in + "/wide-07.000", wideCopy(readRealScan(realScan("scan-07.000"))));
        writeBytes(in + "/wide-03.000", wideCopy(readRealScan(realScan("scan-03.000"))));
    }
    // Runs the program on the fixture's folder with the given options in front and returns its
    // report. The status is checked with EXPECT because ASSERT cannot leave a function that
    // returns a value. The last argument of parse turns exceptions off, so a broken report comes
    // back as a discarded value and the caller's checks fail on it.
    nlohmann::json run(std::vector<std::string> arguments, int status = 0)
    {
        arguments.insert(arguments.end(), {in, "-o", out, "-q"});
        const ProgramResult result = runProgram(arguments);
        EXPECT_EQ(result.status, status) << result.err;
        return nlohmann::json::parse(readBytes(out + "/report.json"), nullptr, false);
    }
    // Must stay ahead of in and out: members are initialised in the order they are declared, and
    // both build their paths from scratch.path.
    ScratchDir scratch;
    std::string in = scratch.path + "/in";
    std::string out = scratch.path + "/out";
};

// Each saved scan is held against several separate answers: the source bytes outside the cleaned
// image, the library's own cleaning, nanometres computed from the header text, and what other
// programs read from the files.
TEST_F(Formats, WideAndNarrowScansCleanedAndSavedInTheirOwnSize)
{
    const nlohmann::json report = run({"--destripe", "--also", "gsf,npy"});
    for (const char* name : {"narrow-07.000", "wide-07.000", "wide-03.000"}) {
        SCOPED_TRACE(name);
        const nlohmann::json* scan = scanEntry(report, name);
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ((*scan)["outcome"], "cleaned") << scan->dump();
        const std::string source = readBytes(in + "/" + name);
        const std::string saved = readBytes(out + "/" + name);
        const std::vector<afm::AfmChannel> channels = afm::listChannels(source.data(), source.size());
        const afm::AfmChannel& height = channels[0];
        EXPECT_EQ((*scan)["bytes_per_sample"], height.bytesPerPixel);
        // Header and every other image byte for byte.
        ASSERT_EQ(saved.size(), source.size());
        // The cleaned image lies in [from, to). The parts before and after it are compared
        // separately, and the samples between are left to the checks below, since cleaning is
        // meant to change them. The sizes were asserted equal first, so both cuts fall at the same
        // place in the two files.
        const auto from = static_cast<std::size_t>(height.dataOffset), to = from + static_cast<std::size_t>(height.sampleBytes());
        EXPECT_EQ(saved.substr(0, from), source.substr(0, from));
        EXPECT_EQ(saved.substr(to), source.substr(to));
        // The image as the library cleans its heights and saves them in their size.
        cleaning::HeightMap map(height.width, height.height);
        map.samples = countsOf(source, height);
        cleaning::Settings settings;
        settings.method = cleaning::Method::Destripe;
        // clean works on map in place, so from here map.samples holds the expected heights before
        // rounding.
        ASSERT_TRUE(cleaning::clean(map, settings).cleaned());
        afm::InputFile output = afm::InputFile::open((out + "/" + name).c_str());
        const afm::AfmRead back = afm::readAfmImage(output, "");
        ASSERT_EQ(back.status, afm::ReadStatus::Ok);
        // The sample size decides both the rounding function and the field that holds the samples
        // read back: 32-bit wideHeights for 4 bytes, 16-bit heights otherwise. std::equal takes
        // its length from expected, so it relies on the image read back having as many samples.
        if (height.bytesPerPixel == 4) {
            std::vector<std::int32_t> expected(map.count());
            afmclean::saveWideHeights(map.samples.data(), map.count(), afmclean::Rounding::Nearest, expected.data());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), back.scan.wideHeights.begin()));
        } else {
            std::vector<std::int16_t> expected(map.count());
            afmclean::saveHeights(map.samples.data(), map.count(), afmclean::Rounding::Nearest, expected.data());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), back.scan.heights.begin()));
        }

        // Nanometres worked out here from the header text, before and after.
        const double perCount = nanometresPerCountFromText(source, height.bytesPerPixel);
        const nlohmann::json& heights = (*scan)["heights"];
        EXPECT_EQ(heights["unit"], "nm");
        EXPECT_NEAR(heights["before"]["range_nm"].get<double>(), rangeOf(countsOf(source, height)) * perCount, 1e-9);
        EXPECT_NEAR(heights["after"]["range_nm"].get<double>(), rangeOf(countsOf(saved, height)) * perCount, 1e-9);
        // Compared exactly, unlike the nanometres: the samples are integers of at most 32 bits,
        // and a double holds their difference without rounding.
        EXPECT_EQ(heights["before"]["range_counts"].get<double>(), rangeOf(countsOf(source, height)));
        EXPECT_GT(heights["removed"]["rms_nm"].get<double>(), 0);

        // The field's readers read the outputs: the cleaned scan, its field in metres, its array in nm.
        const std::vector<double> cleanedCounts = countsOf(saved, height);
        if (viewerAvailable()) {
            const std::vector<ViewerImage> viewed = readWithViewer(out + "/" + name, scratch.path);
            ASSERT_EQ(viewed.size(), channels.size());
            // The viewer gives metres, hence the 1e-9 on top of nanometres per count. The error
            // allowed is relative to the largest value, so it suits scans of any height.
            const Apart apart = apartFromShown(viewed[0].data, cleanedCounts, height.width, height.height, perCount * 1e-9);
            EXPECT_LE(apart.worst, 1e-9 * apart.largest);
            const std::vector<ViewerImage> field = readWithViewer(out + "/" + name + ".gsf", scratch.path);
            ASSERT_EQ(field.size(), 1u);
            EXPECT_EQ(field[0].unitZ, "m");
            const Apart gsf = apartFromShown(field[0].data, cleanedCounts, height.width, height.height, perCount * 1e-9);
            EXPECT_LE(gsf.worst, 1e-6 * gsf.largest) << "the field as the viewer shows the scan, to a float's precision";
        }
        const std::string python = numpyPython();
        if (!python.empty()) {
            // The vector from shownRows is a temporary that lives to the end of this statement,
            // long enough for the string to copy its bytes. The 8 is the size of a double,
            // matching '<f8' in the script.
            writeBytes(scratch.file("expected.raw"),
                       std::string(reinterpret_cast<const char*>(afm::shownRows(cleanedCounts.data(), height.width, height.height).data()),
                                   8 * cleanedCounts.size()));
            char scale[40];
            // Seventeen significant digits bring a double back unchanged, so the script multiplies
            // by the very same factor and may ask for equal arrays instead of close ones.
            std::snprintf(scale, sizeof scale, "%.17g", height.scale.perCount);
            std::string said;
            // Error output is joined to standard output, so a Python traceback lands in said and
            // shows up in the comparison below. The array's shape is rows first, then columns.
            EXPECT_EQ(runCommand(python + " -c \"import numpy, sys; a = numpy.load(sys.argv[1]); "
                                          "e = numpy.fromfile(sys.argv[2], '<f8').reshape(a.shape) * float(sys.argv[3]); "
                                          "print(a.dtype, a.shape, numpy.array_equal(a, e))\" " +
                                          out + "/" + name + ".npy " + scratch.file("expected.raw") + " " + scale + " 2>&1",
                                 &said),
                      0);
            EXPECT_EQ(said, "float64 (" + std::to_string(height.height) + ", " + std::to_string(height.width) + ") True\n");
        }
    }
    const std::string page = readBytes(out + "/index.html");
    EXPECT_NE(page.find("first line of samples at the bottom edge"), std::string::npos);
    EXPECT_NE(page.find("first line scanned at the top edge (Frame direction: Down)"), std::string::npos);
    EXPECT_NE(page.find("first line scanned at the bottom edge (Frame direction: Up)"), std::string::npos);
    EXPECT_NE(page.find(" nm ("), std::string::npos) << "nanometres beside counts";
}

TEST_F(Formats, EveryImageListedAndTheOnePickedByNameCleaned)
{
    // The name is typed in lower case while the header says "Amplitude Error", so the match must
    // ignore case. Status 1 is expected because wide-03.000 lacks that image and is refused.
    const nlohmann::json report = run({"--destripe", "--channel", "amplitude error"}, 1);
    for (const char* name : {"narrow-07.000", "wide-07.000"}) {
        SCOPED_TRACE(name);
        const nlohmann::json* scan = scanEntry(report, name);
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ((*scan)["outcome"], "cleaned") << scan->dump();
        EXPECT_EQ((*scan)["channel"], "Amplitude Error");
        ASSERT_EQ((*scan)["channels"].size(), 3u);
        const char* names[] = {"Height", "Phase", "Amplitude Error"};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ((*scan)["channels"][k]["name"], names[k]);
            EXPECT_EQ((*scan)["channels"][k]["cleaned"], k == 2);
        }
        EXPECT_EQ((*scan)["channels"][2]["unit"], "mV");
        EXPECT_EQ((*scan)["heights"]["unit"], "counts") << "amplitude error is no height";
        const std::string source = readBytes(in + "/" + name);
        const std::string saved = readBytes(out + "/" + name);
        // The picked image is the third one, and everything ahead of its offset must be untouched.
        // That covers the header and the two other images, so cleaning the wrong image would fail
        // here.
        const afm::AfmChannel picked = afm::listChannels(source.data(), source.size())[2];
        const auto from = static_cast<std::size_t>(picked.dataOffset);
        EXPECT_EQ(saved.substr(0, from), source.substr(0, from)) << "header, height and phase kept";
        EXPECT_NE(saved.substr(from), source.substr(from));
    }
    // wide-03 has one image: refused, its images named; the batch goes on.
    const nlohmann::json* lattice = scanEntry(report, "wide-03.000");
    ASSERT_NE(lattice, nullptr);
    EXPECT_EQ((*lattice)["outcome"], "refused");
    EXPECT_EQ((*lattice)["reason"], "it has no image named \"amplitude error\"; its images are \"Height\"");
}

TEST_F(Formats, UnknownChannelRefusedNamingTheImagesThere)
{
    // Unlike a bad option, an unknown image is found out scan by scan, so the run still writes its
    // report and ends with 1.
    const nlohmann::json report = run({"--destripe", "--channel", "Adhesion"}, 1);
    const nlohmann::json* scan = scanEntry(report, "narrow-07.000");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ((*scan)["outcome"], "refused");
    EXPECT_EQ((*scan)["reason"],
              "it has no image named \"Adhesion\"; its images are \"Height\", \"Phase\", \"Amplitude Error\"");
    // An unknown kind of file is a mistake in the command line itself: status 2, with the
    // offending word in the message. A second output folder keeps this run apart from the first.
    ProgramResult badKind = runProgram({"--also", "tiff", in, "-o", out + "2"});
    EXPECT_EQ(badKind.status, 2);
    EXPECT_NE(badKind.err.find("tiff"), std::string::npos) << badKind.err;
}

TEST_F(Formats, HeaderWithoutScaleLinesGivesCountsAndSaysSo)
{
    // Joins the three scans SetUp wrote. Its image has no scale to convert with, yet the run must
    // end with 0: a missing scale changes the units and does not stop the cleaning.
    writeBytes(in + "/plain.000", fixtureFile({}, {imageSection("Height", "Height", 16, 8, 4)}));
    const nlohmann::json report = run({"--destripe"});
    const nlohmann::json* scan = scanEntry(report, "plain.000");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ((*scan)["outcome"], "cleaned") << scan->dump();
    const nlohmann::json& heights = (*scan)["heights"];
    EXPECT_EQ(heights["unit"], "counts");
    // The factor is present as null, while the nanometre range is left out altogether. Readers of
    // the report have to handle both forms.
    EXPECT_TRUE(heights["nm_per_count"].is_null());
    EXPECT_EQ(heights["counts_only"], "the header has no \\@2:Z scale: line for this image");
    EXPECT_FALSE(heights["before"].contains("range_nm"));
    EXPECT_NE(readBytes(out + "/index.html").find("counts only: the header has no"), std::string::npos);
}

TEST_F(Formats, PreviewsShowScansAsTheViewersThumbnailDoes)
{
    if (!viewerAvailable())
        GTEST_SKIP() << "the field's viewer is not installed";
    for (const RealScan& scan : realScans())
        writeBytes(in + "/" + scan.file, readRealScan(scan));
    run({"--destripe"});
    for (const RealScan& scan : realScans()) {
        SCOPED_TRACE(scan.file);
        int width = 0, height = 0, thumbWidth = 0, thumbHeight = 0;
        const std::vector<double> preview = readPngGrey(out + "/" + scan.file + ".png", &width, &height);
        // The preview is twice as wide as the scan, with the source in its left half.
        ASSERT_EQ(width, 2 * scan.size);
        const std::vector<double> thumbnail = viewerThumbnail(realScanPath(scan), 256, scratch.path, &thumbWidth, &thumbHeight);
        ASSERT_EQ(thumbWidth, 256);
        // The source half, block by block to the thumbnail's size.
        std::vector<double> source(static_cast<std::size_t>(scan.size) * scan.size);
        // Takes the left half row by row. For a scan of 512 the preview is 1024 wide, so row 1 is
        // copied from position 1024 of the preview to position 512 of source.
        for (int i = 0; i < scan.size; ++i)
            std::copy_n(preview.begin() + static_cast<std::ptrdiff_t>(i) * width, scan.size,
                        source.begin() + static_cast<std::ptrdiff_t>(i) * scan.size);
        // Averaging blocks brings the scan to the thumbnail's 256 by 256: a scan of 512 gives
        // blocks of 2. The size must be a multiple of 256 for the result to have that shape.
        const int block = scan.size / 256;
        const std::vector<double> asShown = blockMeans(source, scan.size, scan.size, block);
        const std::vector<double> flipped = afm::shownRows(asShown.data(), 256, 256);
        // A close match alone would not settle the orientation if the image looked alike both ways
        // up. The second check therefore asks that the upside-down picture match clearly worse.
        EXPECT_GT(correlation(thumbnail, asShown), 0.99);
        EXPECT_GT(correlation(thumbnail, asShown) - correlation(thumbnail, flipped), 0.3);
    }
}

}  // namespace
