// The physical figures of a cleaned scan as the report gives them.
#include <cmath>

#include <gtest/gtest.h>

#include "afmclean/ScanFigures.h"

namespace {

// Builds the scale of a height image: nm as the unit, a 500 nm square, and the nanometres in one
// count left to the test.
afm::ChannelScale heightScale(double perCount)
{
    afm::ChannelScale scale;
    scale.perCount = perCount;
    scale.unit = "nm";
    scale.widthNm = scale.heightNm = 500;
    return scale;
}

// Uses 0.5 nm per count, a power of two, so the expected nanometre values are exact and EXPECT_EQ
// can compare them. Where a square root enters, EXPECT_DOUBLE_EQ is used instead.
TEST(ScanFigures, RangeAndRoughnessBeforeAndAfterInNanometresBesideCounts)
{
    const std::vector<double> before{0, 10, 20, 30};  // mean 15, RMS sqrt(125)
    const std::vector<double> after{4, 6, 4, 6};      // mean 5, RMS 1
    // Three of these numbers are heights in counts and must gain an _nm twin; rows_aligned is a
    // tally and must not. The amplitudes form an array, so scaling has to reach inside it: 1 and 3
    // counts become 0.5 and 1.5 nm.
    const nlohmann::ordered_json numbers = {{"row_offset_rms", 2.0}, {"hum_amplitudes", {1.0, 3.0}}, {"plane_b", -4.0},
                                            {"rows_aligned", 7}};
    const nlohmann::ordered_json figures = afmclean::heightFigures(before, after, heightScale(0.5), numbers);
    EXPECT_EQ(figures["unit"], "nm");
    EXPECT_EQ(figures["nm_per_count"], 0.5);
    EXPECT_EQ(figures["before"]["range_counts"], 30.0);
    EXPECT_EQ(figures["before"]["range_nm"], 15.0);
    EXPECT_DOUBLE_EQ(figures["before"]["rms_nm"].get<double>(), 0.5 * std::sqrt(125.0));
    EXPECT_EQ(figures["after"]["rms_counts"], 1.0);
    EXPECT_EQ(figures["after"]["rms_nm"], 0.5);
    // Taken away: -4, 4, 16, 24.
    EXPECT_EQ(figures["removed"]["range_nm"], 14.0);
    EXPECT_EQ(figures["removed"]["row_offset_rms_nm"], 1.0);
    EXPECT_EQ(figures["removed"]["plane_b_nm"], -2.0);
    EXPECT_EQ(figures["removed"]["hum_amplitudes_nm"], nlohmann::ordered_json({0.5, 1.5}));
    EXPECT_FALSE(figures["removed"].contains("rows_aligned_nm")) << "a count of rows is no height";
    EXPECT_FALSE(figures.contains("counts_only"));
}

TEST(ScanFigures, CountsOnlyWithTheReasonWhenTheHeaderGivesNoHeightScale)
{
    afm::ChannelScale none;
    none.missing = "the header has no \\@2:Z scale: line for this image";
    afm::ChannelScale phase;
    phase.perCount = 0.01;
    phase.unit = "\xC2\xBA";
    // Two ways to have no height scale: no scale with a stated reason, and a scale whose unit is
    // not nm. The second has a usable perCount, so a number alone must not be enough to produce
    // nanometres.
    for (const afm::ChannelScale& scale : {none, phase}) {
        const nlohmann::ordered_json figures =
            afmclean::heightFigures({1, 3}, {2, 2}, scale, {{"row_offset_rms", 2.0}});
        EXPECT_EQ(figures["unit"], "counts");
        EXPECT_TRUE(figures["nm_per_count"].is_null());
        EXPECT_FALSE(figures["counts_only"].get<std::string>().empty());
        // Counts are still reported without a scale: {1, 3} has a range of 2.
        EXPECT_EQ(figures["before"]["range_counts"], 2.0);
        EXPECT_FALSE(figures["before"].contains("range_nm"));
        EXPECT_FALSE(figures["removed"].contains("row_offset_rms_nm"));
    }
}

TEST(ScanFigures, OrientationSaysWhichEdgeWasScannedFirst)
{
    afm::AfmChannel channel;
    // The first element spells out its pair type because the bare braces after it give the
    // compiler nothing to deduce from. An empty direction stands for a header that leaves the scan
    // direction out.
    for (const auto& [direction, edge] : {std::pair<const char*, const char*>{"Down", "top edge"}, {"Up", "bottom edge"},
                                          {"", "does not say"}}) {
        channel.frameDirection = direction;
        const std::string text = afmclean::orientationText(channel);
        // This phrase is expected whatever the direction: the place of the first line in the file
        // does not depend on which way the frame was scanned.
        EXPECT_NE(text.find("first line at the bottom edge"), std::string::npos) << text;
        EXPECT_NE(text.find(edge), std::string::npos) << text;
    }
}

}  // namespace
