// Load AFM, Auto, Save AFM: the saved file is the source with its first image cleaned.
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "GuiTestSupport.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/signal/Signal1D.h"

using namespace ostrel;

namespace {

// The heights the cleaning gives, as little-endian bytes: the source chain of
// Auto, real parts truncated toward zero and kept modulo 65536.
std::string cleanedHeightBytes(const std::string& path)
{
    ImageAFM scan(path.c_str());
    Signal1D cleaned(scan);
    cleaned.fft();
    cleaned.cutLow(static_cast<int>(cleaned.detectNoiseBand(static_cast<unsigned>(scan.getWidth()), 0.12f)));
    cleaned.fftr();
    std::string bytes;
    for (unsigned i = 0; i < cleaned.getCount(); ++i) {
        const auto u = static_cast<std::uint16_t>(static_cast<long long>(cleaned[i].re));
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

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
    if (stat(path.c_str(), &info) != 0)
        GTEST_SKIP() << path << " is not there";
    ImageAFM scan(path.c_str());
    ASSERT_EQ(scan.status(), ReadStatus::Ok);
    const std::size_t offset = static_cast<std::size_t>(scan.getDataOffset());
    const std::size_t heights = 2 * static_cast<std::size_t>(scan.getWidth()) * scan.getHeight();
    const std::string original = readBytes(path);
    ASSERT_GT(original.size(), offset + heights) << "a file with further images is wanted";

    const std::string saved = scratch.file("cleaned.000");
    loadAfm(path);
    press("Auto :", "Auto");
    DialogScript::answer(saved);
    pick("File/Save AFM");
    EXPECT_TRUE(DialogScript::alerts.empty());

    const std::string written = readBytes(saved);
    ASSERT_EQ(written.size(), original.size());
    EXPECT_TRUE(written.compare(0, offset, original, 0, offset) == 0) << "header block";
    const std::string cleaned = written.substr(offset, heights);
    EXPECT_TRUE(cleaned == cleanedHeightBytes(path)) << "cleaned heights";
    EXPECT_FALSE(cleaned == original.substr(offset, heights)) << "the heights were not cleaned";
    EXPECT_TRUE(written.compare(offset + heights, std::string::npos, original, offset + heights, std::string::npos) == 0)
        << "further images";
}

INSTANTIATE_TEST_SUITE_P(Scans, RoundTrip, ::testing::Values("synthetic", "scan-01.000", "scan-07.000"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-' || c == '.')
                                     c = '_';
                             return name;
                         });

}  // namespace
