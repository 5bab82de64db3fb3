// The cleaner table end to end: every method on a real scan (a generated one
// when the real scans are not here), against the program's own chain bit for
// bit where a program's result is the reference: Ostrel's signal made from
// its image, Vanmoro's signal read by its own reader from the file.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "cleaning/Cleaners.h"
#include "cleaning/Destripe.h"
#include "cleaning/RowReferences.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/Trace.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/Signal1D.h"
#include "tools/SynthScan.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/Treatments.h"

namespace fs = std::filesystem;
using cleaning::HeightMap;
using cleaning::Method;
using cleaning::Report;

namespace {

// Loads one scan per test and holds it twice, as the ImageAFM that Ostrel's signal is built from
// and as a HeightMap with the same heights. Fixture tests run a method through cleaning::clean on
// a copy of that map, run the matching library function directly, and compare the two sample
// arrays byte by byte along with the reported values. SetUp has to fill path, image and source
// before a body uses them. The last test does without the fixture and builds small maps of its own
// to check lookups and refusals.
class CleanerTable : public testing::Test {
protected:
    void SetUp() override
    {
        ostrel::setTraceTarget(ostrel::NO_TRACE);
        path = std::string(AFM_SAMPLES_DIR) + "/scan-01.000";
        if (!fs::exists(path)) {
            // The process id in the name keeps test processes running at the same time from
            // writing or deleting each other's file.
            path = (fs::temp_directory_path() / ("cleaner-table-" + std::to_string(::getpid()) + ".000")).string();
            SynthScanOptions options;
            options.seed = 7;
            ASSERT_TRUE(writeSynthScan(path, options));
            // Set only once the file is written, so TearDown deletes a generated scan and never
            // the sample.
            made = true;
        }
        image = std::make_unique<ostrel::ImageAFM>(path.c_str());
        // A fatal failure here skips the test body, but TearDown still runs, so TearDown must not
        // rely on image or source.
        ASSERT_EQ(image->status(), afm::ReadStatus::Ok);
        source = HeightMap(image->getWidth(), image->getHeight());
        for (int i = 0; i < source.height; ++i)
            for (int j = 0; j < source.width; ++j)
                source.at(i, j) = image->getRow(i)[j];
    }
    void TearDown() override
    {
        if (made)
            fs::remove(path);
    }

    // The table's result for the method.
    HeightMap viaTable(Method method, Report* report = nullptr, cleaning::Settings settings = {}) const
    {
        settings.method = method;
        // Cleaning works in place, so each call takes a fresh copy and source stays as read for
        // the next method.
        HeightMap map = source;
        const Report r = cleaning::clean(map, settings);
        // EXPECT rather than ASSERT, because the fatal macros return without a value and cannot be
        // used in a function that returns a map.
        EXPECT_TRUE(r.cleaned()) << cleaning::methodName(method) << ": " << r.reason;
        if (report != nullptr)
            *report = r;
        return map;
    }

    std::string path;
    bool made = false;
    std::unique_ptr<ostrel::ImageAFM> image;
    HeightMap source;
};

void expectSameBits(const HeightMap& map, const std::vector<double>& expected)
{
    // A differing count must stop here, or memcmp could read past the shorter array.
    ASSERT_EQ(map.count(), expected.size());
    // Comparing bytes is stricter than ==: 0.0 and -0.0 are equal as numbers but fail here.
    EXPECT_EQ(std::memcmp(map.samples.data(), expected.data(), expected.size() * sizeof(double)), 0);
}

std::vector<double> realParts(const ostrel::Signal1D& s)
{
    std::vector<double> v(s.getCount());
    for (unsigned k = 0; k < s.getCount(); ++k)
        v[k] = s[k].re;
    return v;
}

std::vector<double> realParts(const vanmoro::Signal1D& s)
{
    std::vector<double> v(s.getCount());
    for (unsigned k = 0; k < s.getCount(); ++k)
        v[k] = s.getSample(k).re;
    return v;
}

}  // namespace

TEST_F(CleanerTable, OstrelsChainsGiveOstrelsNumbersBitForBit)
{
    ostrel::Signal1D signal(*image);
    ostrel::NoiseBand band;
    cleaning::Settings settings;
    settings.autoTolerancePercent = 4.5;
    Report report;
    // The chain returns a raw pointer that the caller owns; the temporary unique_ptr frees it at
    // the end of the statement, after realParts has copied the values. The same statement fills
    // both report and band, which the checks below compare.
    expectSameBits(viaTable(Method::Auto, &report, settings),
                   realParts(*std::unique_ptr<ostrel::Signal1D>(ostrel::cleanAuto(
                       signal, static_cast<unsigned>(image->getWidth()), 4.5, band))));
    ASSERT_NE(report.find("lo"), nullptr);
    EXPECT_EQ(std::get<long long>(report.find("lo")->value), band.lo);
    EXPECT_EQ(std::get<long long>(report.find("hi")->value), band.hi);
    settings.bandWidth = 40.7;
    expectSameBits(viaTable(Method::LowCut, &report, settings),
                   realParts(*std::unique_ptr<ostrel::Signal1D>(ostrel::cleanAutoLowCut(signal, 40.7))));
    // The width 40.7 is cut down, not rounded: the report must say 40, where rounding would give
    // 41.
    EXPECT_EQ(std::get<long long>(report.find("cut")->value), 40);
    expectSameBits(viaTable(Method::HighCut, nullptr, settings),
                   realParts(*std::unique_ptr<ostrel::Signal1D>(ostrel::cleanAutoHighCut(signal, 40.7))));
}

TEST_F(CleanerTable, VanmorosTreatmentsGiveVanmorosNumbersBitForBit)
{
    vanmoro::Signal1D read;
    read.load(path.c_str());
    ASSERT_TRUE(read.isLoaded());
    const struct {
        Method method;
        bool (*treatment)(const vanmoro::Signal1D&, vanmoro::Signal1D&, vanmoro::FilterOptions);
        bool clipped;
    } cases[] = {
        {Method::Correction, vanmoro::correction, true},
        {Method::CorrectionSimple, vanmoro::correctionSimple, false},
        {Method::Noise, vanmoro::bruit, true},
        {Method::NoiseSimple, vanmoro::bruitSimple, false},
    };
    cleaning::Settings settings;
    settings.filter.useAbsoluteThreshold = 1;
    settings.filter.absoluteThreshold = 150;
    for (const auto& c : cases) {
        SCOPED_TRACE(cleaning::methodName(c.method));
        // Each treatment runs with the default filter and with the absolute threshold of 150, so
        // the four rows make eight comparisons.
        for (const cleaning::Settings& s : {cleaning::Settings{}, settings}) {
            vanmoro::Signal1D result;
            ASSERT_TRUE(c.treatment(read, result, s.filter));
            Report report;
            expectSameBits(viaTable(c.method, &report, s), realParts(result));
            // Checks both directions: a clipping treatment must report its threshold and a simple
            // one must not. Being fatal, it also guards the dereference below.
            ASSERT_EQ(report.find("threshold") != nullptr, c.clipped);
            if (c.clipped) {
                // The threshold is computed from the signal as read, not from result, which the
                // treatment has already changed.
                EXPECT_EQ(std::get<double>(report.find("threshold")->value),
                          vanmoro::clippingThreshold(read, s.filter));
            }
        }
    }
}

TEST_F(CleanerTable, TheRowMethodsRunTheirLibraryFunctions)
{
    const struct {
        Method method;
        cleaning::RemovalReport (*direct)(HeightMap&);
    } cases[] = {
        {Method::MedianRows, cleaning::alignRowsByMedian},
        {Method::MedianDifferences, cleaning::alignRowsByMedianOfDifferences},
        {Method::LineRows, cleaning::fitRowLines},
        {Method::Destripe, [](HeightMap& m) { return cleaning::destripe(m); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(cleaning::methodName(c.method));
        HeightMap direct = source;
        const cleaning::RemovalReport removed = c.direct(direct);
        Report report;
        expectSameBits(viaTable(c.method, &report), direct.samples);
        EXPECT_EQ(std::get<long long>(report.find("rows_aligned")->value), removed.rowsAligned);
        EXPECT_EQ(std::get<double>(report.find("plane_c")->value), removed.planeC);
    }
}

// Every method has one row and one name; a size the method cannot take, a
// map whose samples do not fill it and one with heights that are no finite
// number are refused, the map left as it was.
TEST(CleanerTableRows, NamesAreUniqueAndRefusalsLeaveTheMap)
{
    std::set<std::string> names;
    for (const cleaning::Cleaner& c : cleaning::cleaners()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        // Addresses are compared, so both lookups must return the table's own row, not a copy. Two
        // rows with the same method would fail on the next line, since cleanerFor can return only
        // one of them.
        EXPECT_EQ(cleaning::findCleaner(c.name), &c);
        EXPECT_EQ(&cleaning::cleanerFor(c.method), &c);
    }
    EXPECT_EQ(cleaning::findCleaner("no-such-method"), nullptr);
    // 1920 lies between 1024 and 2048, so methods that need a power of two must refuse this map
    // and the others must clean it.
    HeightMap odd(48, 40);
    for (std::size_t n = 0; n < odd.count(); ++n)
        odd.samples[n] = static_cast<double>(n % 17);
    for (const cleaning::Cleaner& c : cleaning::cleaners()) {
        SCOPED_TRACE(c.name);
        cleaning::Settings settings;
        settings.method = c.method;
        HeightMap map = odd;
        const Report report = cleaning::clean(map, settings);
        if (c.needs == cleaning::SizeNeed::Any) {
            EXPECT_TRUE(report.cleaned());
        } else {
            EXPECT_EQ(report.outcome, Report::Outcome::Refused);
            EXPECT_EQ(report.reason, "48 x 40 = 1920 samples is not a power of two, which the transform needs");
            EXPECT_EQ(map.samples, odd.samples);
        }
        // 8 x 8 asks for 64 samples but 10 are given. As 64 is a power of two, the size rule
        // cannot be what refuses it, and even methods that take any size must.
        HeightMap broken(8, 8);
        broken.samples.assign(10, 1.0);
        EXPECT_EQ(cleaning::clean(broken, settings).outcome, Report::Outcome::Refused);
        EXPECT_EQ(broken.samples, std::vector<double>(10, 1.0));
        for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            // 64 x 32 = 2048 is a power of two, so the single bad height is the only ground for
            // refusal.
            HeightMap holed(64, 32);
            for (std::size_t n = 0; n < holed.count(); ++n)
                holed.samples[n] = static_cast<double>(n % 13);
            holed.samples[100] = bad;
            const HeightMap given = holed;
            const Report refusal = cleaning::clean(holed, settings);
            EXPECT_EQ(refusal.outcome, Report::Outcome::Refused);
            EXPECT_EQ(refusal.reason, "1 height is not a finite number (NaN or infinity); replace or mask them first");
            // Bytes again, because NaN is unequal to itself and comparing the vectors with ==
            // would fail even on an untouched map.
            EXPECT_EQ(std::memcmp(holed.samples.data(), given.samples.data(), given.count() * sizeof(double)), 0);
        }
    }
}
