// Load AFM, Auto, Save AFM: the saved file is the source with its first image cleaned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <sys/stat.h>

#include <FL/Fl_Output.H>

#include "GuiTestSupport.h"
#include "ostrel/app/gui.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/signal/Signal1D.h"

using namespace ostrel;

namespace {

// The heights the cleaning gives, as little-endian bytes: the source chain of
// Auto, real parts truncated toward zero and held within -32768..32767.
std::string cleanedHeightBytes(const std::string& path)
{
    // The expected bytes come from the file itself, not from the window, so a test can compare a
    // save with a second run of the same chain.
    ImageAFM scan(path.c_str());
    Signal1D cleaned(scan);
    cleaned.fft();
    // The tests press Auto without touching the tolerance field, which starts at 12, so 0.12 here
    // has to stay in step with that starting value.
    cleaned.cutLow(static_cast<int>(cleaned.detectNoiseBand(static_cast<unsigned>(scan.getWidth()), 0.12f)));
    cleaned.fftr();
    std::string bytes;
    for (unsigned i = 0; i < cleaned.getCount(); ++i) {
        // The limits are applied before the cast because converting a double outside the 16-bit
        // range is undefined. 40000.7 becomes 40000 and then 32767; -3.9 becomes -3.
        const double whole = std::min(32767.0, std::max(-32768.0, std::trunc(cleaned[i].re)));
        // Going through the unsigned type gives well-defined byte values for negative heights: -2
        // is 0xFFFE and is stored as FE, then FF.
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(whole));
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// The parameter is either the word "synthetic", which makes a scan in the scratch folder, or the
// name of a file in AFM_SAMPLES_DIR.
class RoundTrip : public OstrelWindow, public ::testing::WithParamInterface<const char*> {
protected:
    std::string source()
    {
        const std::string which = GetParam();
        if (which == "synthetic")
            return writeScan(scratch, "two-channels.000", 256, 256, 9, 2);
        return std::string(AFM_SAMPLES_DIR) + "/" + which;
    }
};

TEST_P(RoundTrip, SavedFileKeepsHeaderAndFurtherImagesAroundTheCleanedHeights)
{
    const std::string path = source();
    struct stat info;
    // A sample that is not installed skips its case instead of failing it.
    if (stat(path.c_str(), &info) != 0)
        GTEST_SKIP() << path << " is not there";
    ImageAFM scan(path.c_str());
    ASSERT_EQ(scan.status(), afm::ReadStatus::Ok);
    const std::size_t offset = static_cast<std::size_t>(scan.getDataOffset());
    const std::size_t heights = 2 * static_cast<std::size_t>(scan.getWidth()) * scan.getHeight();
    const std::string original = readBytes(path);
    // Strictly greater: with nothing after the first image, the last comparison would match two
    // empty strings and prove nothing.
    ASSERT_GT(original.size(), offset + heights) << "a file with further images is wanted";

    const std::string saved = scratch.file("cleaned.000");
    loadAfm(path);
    press("Auto :", "Auto");
    // The answer is set before the menu pick, which needs it for the file name.
    DialogScript::answer(saved);
    pick("File/Save AFM");
    EXPECT_TRUE(DialogScript::alerts.empty());

    const std::string written = readBytes(saved);
    // Equal sizes are required first, so that the offsets used below are valid in both strings.
    ASSERT_EQ(written.size(), original.size());
    EXPECT_TRUE(written.compare(0, offset, original, 0, offset) == 0) << "header block";
    const std::string cleaned = written.substr(offset, heights);
    EXPECT_TRUE(cleaned == cleanedHeightBytes(path)) << "cleaned heights";
    // If cleaning changed nothing, the check above would also pass for a plain copy of the source.
    EXPECT_FALSE(cleaned == original.substr(offset, heights)) << "the heights were not cleaned";
    EXPECT_TRUE(written.compare(offset + heights, std::string::npos, original, offset + heights, std::string::npos) == 0)
        << "further images";
}

INSTANTIATE_TEST_SUITE_P(Scans, RoundTrip, ::testing::Values("synthetic", "scan-01.000", "scan-07.000"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names may hold letters, digits and underscores, so
                             // "scan-01.000" becomes "scan_01_000".
                             for (char& c : name)
                                 if (c == '-' || c == '.')
                                     c = '_';
                             return name;
                         });

}  // namespace

namespace {

// A scan of the given heights with a header of the three keys only.
std::string writeHeights(const ScratchDir& dir, int width, int height, const std::vector<std::int16_t>& heights)
{
    std::string bytes = "\\Data offset: 64\r\n\\Valid data len X: " + std::to_string(width) +
                        "\r\n\\Valid data len Y: " + std::to_string(height) + "\r\n";
    // The samples must start at byte 64, as the header says. With two-digit sizes the text is 18 +
    // 23 + 23 = 64 bytes and fills the block exactly; longer numbers would lose the end of the
    // last line.
    bytes.resize(64, '\0');
    for (std::int16_t v : heights) {
        bytes += static_cast<char>(static_cast<std::uint16_t>(v) & 0xFF);
        bytes += static_cast<char>(static_cast<std::uint16_t>(v) >> 8);
    }
    const std::string path = dir.file("deep.000");
    writeBytes(path, bytes);
    return path;
}

using SavedRange = OstrelWindow;

// Floor at the bottom of the range, a few tall spikes: once the mean is
// gone, the spikes stand above the top of the range. They are saved at the
// top, not wrapped around to the bottom, and the count is told.
TEST_F(SavedRange, HeightsBeyondTheRangeAreHeldAtItsEndsAndCounted)
{
    std::vector<std::int16_t> heights(64 * 64, -32768);
    // A step of 257 is four rows of 64 plus one column, so spike k stands at row 4k, column k.
    // Sixteen spikes in 4096 heights put the mean near -32512, and 32767 less that mean is about
    // 65279.
    for (int k = 0; k < 16; ++k)
        heights[static_cast<std::size_t>(k) * 257] = 32767;
    const std::string path = writeHeights(scratch, 64, 64, heights);
    const std::string bytes = cleanedHeightBytes(path);
    ImageAFM scan(path.c_str());
    Signal1D cleaned(scan);
    cleaned.fft();
    cleaned.cutLow(static_cast<int>(cleaned.detectNoiseBand(64, 0.12f)));
    cleaned.fftr();
    unsigned beyond = 0;
    // Truncation comes before the comparison, as in the saving: 32767.9 becomes 32767 and does not
    // count as clipped.
    for (unsigned i = 0; i < cleaned.getCount(); ++i)
        beyond += std::trunc(cleaned[i].re) > 32767.0 || std::trunc(cleaned[i].re) < -32768.0;
    ASSERT_GT(beyond, 0u) << "the fixture must cross the range";

    loadAfm(path);
    press("Auto :", "Auto");
    const std::string saved = scratch.file("saved.000");
    DialogScript::answer(saved);
    // Capture starts after the load and Auto, so the text holds the trace of the save.
    TraceCapture out;
    pick("File/Save AFM");
    const std::string line = "Clipped " + std::to_string(beyond) + " heights to the 16-bit range";
    const std::vector<std::string> traced = lines(out.text());
    const auto at = std::find(traced.begin(), traced.end(), line);
    ASSERT_NE(at, traced.end()) << out.text();
    ASSERT_NE(at + 1, traced.end());
    EXPECT_EQ(*(at + 1), "... write header + data ");
    const std::string infos = app->infos->value();
    EXPECT_EQ(infos.substr(infos.size() - line.size() - 1), line + "\n");
    EXPECT_TRUE(readBytes(saved).substr(64) == bytes);
    const std::string written = readBytes(saved);
    // Spike k has its high byte at 64 + 514k + 1, which is 579 for k = 1. A height wrapped to the
    // negative side would have 0x80 or more there.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(static_cast<unsigned char>(written[64 + 2 * k * 257 + 1]), 0x7F) << "spike " << k << " kept on top";
}

}  // namespace
