// The physical figures of a cleaned scan as the report gives them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "afmclean/ScanFigures.h"

namespace {

// Checks the figures heightFigures derives from a before and after image, and the wording
// orientationText gives for a scan direction. heightScale supplies a nanometre scale, which the
// tests pass in with the two images and, in some, the cleaning numbers; the JSON that comes back
// is compared with values worked out by hand or with spreadOf, a slower reference. Entries that
// depend on a height scale are checked both with one and without.
afm::ChannelScale heightScale(double perCount)
{
    afm::ChannelScale scale;
    scale.perCount = perCount;
    scale.unit = "nm";
    scale.widthNm = scale.heightNm = 500;
    return scale;
}

// With 0.5 nm a count, a figure in counts and its twin in nanometres differ by a factor of two, so
// a mix-up of the two shows.
TEST(ScanFigures, RangeAndRoughnessBeforeAndAfterInNanometresBesideCounts)
{
    const std::vector<std::int16_t> before{0, 10, 20, 30};  // mean 15, RMS sqrt(125)
    const std::vector<std::int16_t> after{4, 6, 4, 6};      // mean 5, RMS 1
    // Heights come as a plain number, a list and a negative value, next to one number that is no
    // height; the first three must come back scaled under a name ending in _nm.
    const nlohmann::ordered_json numbers = {{"row_offset_rms", 2.0}, {"hum_amplitudes", {1.0, 3.0}}, {"plane_b", -4.0},
                                            {"rows_aligned", 7}};
    const nlohmann::ordered_json figures =
        afmclean::heightFigures(before.data(), after.data(), before.size(), heightScale(0.5), numbers);
    EXPECT_EQ(figures["unit"], "nm");
    EXPECT_EQ(figures["nm_per_count"], 0.5);
    EXPECT_EQ(figures["before"]["range_counts"], 30.0);
    EXPECT_EQ(figures["before"]["range_nm"], 15.0);
    // The squared deviations from 15 are 225, 25, 25 and 225; their sum of 500 over 4 samples is
    // 125.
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

// Two ways to have no height scale: no scale at all with the reason in missing, or a count size
// whose unit is not nm.
TEST(ScanFigures, CountsOnlyWithTheReasonWhenTheHeaderGivesNoHeightScale)
{
    afm::ChannelScale none;
    none.missing = "the header has no \\@2:Z scale: line for this image";
    afm::ChannelScale phase;
    phase.perCount = 0.01;
    phase.unit = "\xC2\xBA";
    for (const afm::ChannelScale& scale : {none, phase}) {
        const std::int16_t before[] = {1, 3}, after[] = {2, 2};
        const nlohmann::ordered_json figures =
            afmclean::heightFigures(before, after, 2, scale, {{"row_offset_rms", 2.0}});
        EXPECT_EQ(figures["unit"], "counts");
        EXPECT_TRUE(figures["nm_per_count"].is_null());
        EXPECT_FALSE(figures["counts_only"].get<std::string>().empty());
        EXPECT_EQ(figures["before"]["range_counts"], 2.0);
        EXPECT_FALSE(figures["before"].contains("range_nm"));
        // The caller's numbers are not converted either, since a value named _nm needs a scale.
        EXPECT_FALSE(figures["removed"].contains("row_offset_rms_nm"));
    }
}

// Range and RMS of two-pass sums in long double, the reference.
std::pair<double, long double> spreadOf(const std::vector<long long>& values)
{
    // Both iterators are dereferenced below, so values must not be empty; the smallest case has
    // one sample.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    long double mean = 0;
    for (long long v : values)
        mean += v;
    mean /= values.size();
    long double squares = 0;
    for (long long v : values)
        squares += (v - mean) * (v - mean);
    // Divides by n, not n - 1, so a single sample has an RMS of 0 rather than a division by zero.
    return {static_cast<double>(*high - *low), std::sqrt(squares / values.size())};
}

// The figures of 2-byte images (taken eight at a time, in blocks) and of
// 4-byte ones equal the reference, for counts at both ends of the 16-bit
// range, heights far from zero with little spread (where a sum of squares
// less the squared mean would lose every digit), counts not a multiple of
// eight and more than one block.
TEST(ScanFigures, RangeAndRoughnessOfEveryCountAtAnyOffset)
{
    // A fixed seed repeats the same draws on each run with a given standard library.
    std::mt19937 random(7);
    struct Case {
        const char* name;
        std::size_t n;
        std::function<std::int16_t(std::size_t)> before, after;
    };
    std::uniform_int_distribution<int> any(-32768, 32767), small(-3, 3);
    // In the first case sample 0 loses 65535 counts and sample 1 loses -65535, so the range taken
    // away is 131070, far beyond 16 bits. 77, 100003 and 300001 leave 5, 3 and 1 samples over
    // after groups of eight.
    const std::vector<Case> cases = {
        {"ends of the range", 77, [](std::size_t k) { return std::int16_t(k % 2 ? -32768 : 32767); },
         [](std::size_t k) { return std::int16_t(k % 3 ? 32767 : -32768); }},
        {"all -32768", 40, [](std::size_t) { return std::int16_t(-32768); }, [](std::size_t) { return std::int16_t(32767); }},
        {"far from zero", 100003, [&](std::size_t) { return std::int16_t(32000 + small(random)); },
         [&](std::size_t) { return std::int16_t(-31000 + small(random)); }},
        {"anything", 300001, [&](std::size_t) { return std::int16_t(any(random)); },
         [&](std::size_t) { return std::int16_t(any(random)); }},
        {"one sample", 1, [](std::size_t) { return std::int16_t(-5); }, [](std::size_t) { return std::int16_t(9); }},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> before(c.n), after(c.n);
        std::vector<std::int32_t> wideBefore(c.n), wideAfter(c.n);
        std::vector<long long> b(c.n), a(c.n), t(c.n);
        for (std::size_t k = 0; k < c.n; ++k) {
            // Each generator is called once per sample and its value stored in both widths; a
            // second call would draw another random number and the two images would differ.
            wideBefore[k] = before[k] = c.before(k);
            wideAfter[k] = after[k] = c.after(k);
            b[k] = before[k], a[k] = after[k], t[k] = b[k] - a[k];
        }
        const auto scale = heightScale(1.0);
        const nlohmann::ordered_json narrow = afmclean::heightFigures(before.data(), after.data(), c.n, scale, {});
        const nlohmann::ordered_json wide = afmclean::heightFigures(wideBefore.data(), wideAfter.data(), c.n, scale, {});
        // Compares the whole JSON exactly, so both sample widths must arrive at identical doubles.
        EXPECT_EQ(narrow, wide) << c.name;
        const std::pair<const char*, const std::vector<long long>*> parts[] = {{"before", &b}, {"after", &a}, {"removed", &t}};
        for (const auto& [part, values] : parts) {
            const auto [range, rms] = spreadOf(*values);
            EXPECT_EQ(narrow[part]["range_counts"].get<double>(), range) << c.name << " " << part;
            const double got = narrow[part]["rms_counts"].get<double>();
            // The tolerance is relative, about nine double epsilons; where the RMS is 0, as for
            // constant images, it is 0 too and the result must be exact.
            EXPECT_NEAR(got, static_cast<double>(rms), 2e-15 * static_cast<double>(rms)) << c.name << " " << part;
        }
    }
}

TEST(ScanFigures, OrientationSaysWhichEdgeWasScannedFirst)
{
    afm::AfmChannel channel;
    // An empty direction stands for a header that gives none, and the text must then say so.
    for (const auto& [direction, edge] : {std::pair<const char*, const char*>{"Down", "top edge"}, {"Up", "bottom edge"},
                                          {"", "does not say"}}) {
        channel.frameDirection = direction;
        const std::string text = afmclean::orientationText(channel);
        EXPECT_NE(text.find("first line at the bottom edge"), std::string::npos) << text;
        EXPECT_NE(text.find(edge), std::string::npos) << text;
    }
}

}  // namespace
