// "Auto" in Ostrel's logic, over and over: load, transform, find the band
// edge, cut, transform back, save as an AFM file and as a grey picture.
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/signal/Cleaning.h"
#include "SoakSupport.h"
#include "tests/support/TraceCapture.h"

using namespace ostrel;

namespace {

// One round; the saved AFM file's bytes, or nothing when a step failed.
std::string cleanAndSave(const std::string& scan, const std::string& saved, const std::string& picture)
{
    auto* image = new ImageAFM(scan.c_str());
    if (image->status() != afm::ReadStatus::Ok) {
        delete image;
        return std::string();
    }
    auto* source = new Signal1D(*image);
    NoiseBand band;
    Signal1D* cleaned = cleanAuto(*source, static_cast<unsigned>(image->getWidth()), 5.0, band);
    ImageAFM* result = cleaned->getImageAFM();
    const bool written = result != nullptr && result->write(saved.c_str());
    ImageGray* grey = cleaned->getImageStretched(image->getWidth(), image->getHeight());
    const bool pictured = grey != nullptr && grey->write(picture.c_str());
    delete grey;
    delete result;
    delete cleaned;
    delete source;
    delete image;
    return written && pictured ? readBytes(saved) : std::string();
}

TEST_F(HostileSoak, OstrelLoadCleanSaveRepeatedly)
{
    const std::string saved = scratch.file("cleaned.000"), picture = scratch.file("cleaned.pnm");
    std::string first;
    {
        QuietTrace quiet;
        first = cleanAndSave(scan, saved, picture);
        for (int round = 1; round < soakIterations && !first.empty(); ++round)
            ASSERT_EQ(cleanAndSave(scan, saved, picture), first) << "round " << round;
    }
    ASSERT_FALSE(first.empty()) << "the scan was not loaded, cleaned and saved";
    const std::string original = readBytes(scan);
    ASSERT_EQ(first.size(), original.size()) << "header, cleaned heights and the amplitude image";
    EXPECT_EQ(first.compare(0, TABLE_DATA_OFFSET, original, 0, TABLE_DATA_OFFSET), 0) << "header kept verbatim";
    EXPECT_NE(first, original) << "the heights were cleaned";
}

}  // namespace
