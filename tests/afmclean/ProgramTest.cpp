// The real program as a child process: real and generated scans, the cleaned
// heights against the libraries' chains, the record of the run, exit
// statuses, re-runs, parallel runs, standard input and a stop by SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunProgram.h"
#include "afm/Version.h"
#include "afmclean/SavedHeight.h"
#include "afmclean/OutputLedger.h"
#include "afmclean/Sha256.h"
#include "cleaning/Destripe.h"
#include "cleaning/Settings.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/Trace.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/Signal1D.h"
#include "tests/support/TestFiles.h"
#include "tools/SynthScan.h"
#include "tools/SynthScene.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/Treatments.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A method as the command line names it, and the same settings given to the
// libraries' chain directly, reading the scan as each window program does.
struct MethodCase {
    std::vector<std::string> flags;
    // Computes the expected heights from the input file without running the program. The result is
    // row by row, sample j of row i at i * width + j, as expectCleanedScan reads it.
    std::function<std::vector<std::int16_t>(const std::string& path)> expected;
};

// The heights Ostrel's Save AFM writes of a cleaned signal: its image as the
// signal gives it (each height's fraction dropped, then held within 16 bits).
std::vector<std::int16_t> ostrelHeights(const ostrel::Signal1D* result)
{
    std::vector<std::int16_t> heights;
    // Takes over the signal the cleaning call returned, so callers pass the fresh pointer straight
    // in and do not delete it. The image made from it is owned here as well.
    const std::unique_ptr<const ostrel::Signal1D> owned(result);
    const std::unique_ptr<ostrel::ImageAFM> saved(result->getImageAFM());
    if (saved == nullptr) {
        // ADD_FAILURE records the failure and goes on, which a function returning a value needs.
        // The empty result stops the rows from being read through a null image.
        ADD_FAILURE() << "the cleaned signal gives no image to save";
        return heights;
    }
    for (int i = 0; i < saved->getHeight(); ++i)
        heights.insert(heights.end(), saved->getRow(i), saved->getRow(i) + saved->getWidth());
    return heights;
}

// The band is filled in by cleanAuto and dropped here. The test that checks the reported LO and HI
// makes its own call to get it.
std::vector<std::int16_t> ostrelAuto(const std::string& path, double percent)
{
    ostrel::ImageAFM image(path.c_str());
    const ostrel::Signal1D source(image);
    ostrel::NoiseBand band;
    return ostrelHeights(ostrel::cleanAuto(source, static_cast<unsigned>(image.getWidth()), percent, band));
}

std::vector<std::int16_t> ostrelCut(const std::string& path, bool high, double width)
{
    ostrel::ImageAFM image(path.c_str());
    const ostrel::Signal1D source(image);
    return ostrelHeights(high ? ostrel::cleanAutoHighCut(source, width) : ostrel::cleanAutoLowCut(source, width));
}

using Treatment = bool (*)(const vanmoro::Signal1D&, vanmoro::Signal1D&, vanmoro::FilterOptions);

// Treatment is the signature that Vanmoro's cleaning functions share, so one helper serves all of
// those used below. The result goes through savedHeight, which rounds to nearest, whereas
// ostrelHeights keeps the library's own conversion to 16 bits.
std::vector<std::int16_t> vanmoroHeights(const std::string& path, Treatment treatment,
                                         vanmoro::FilterOptions options)
{
    vanmoro::Signal1D image;
    image.load(path.c_str());
    vanmoro::Signal1D result;
    treatment(image, result, options);
    std::vector<std::int16_t> heights(result.getCount());
    // The cleaned height is the real part of each complex sample.
    for (unsigned k = 0; k < result.getCount(); ++k)
        heights[k] = afmclean::savedHeight(result.getSample(k).re);
    return heights;
}

// The destripe cleaning on the scan's heights, and what it reports.
std::vector<std::int16_t> destripeHeights(const std::string& path, cleaning::RemovalReport* removed = nullptr)
{
    // Reads the rows into a height map, which destripe then changes in place, and rounds the
    // result as the program does. Callers that also check the reported numbers pass removed; the
    // others leave it null.
    ostrel::ImageAFM image(path.c_str());
    cleaning::HeightMap map(image.getWidth(), image.getHeight());
    for (int i = 0; i < map.height; ++i)
        for (int j = 0; j < map.width; ++j)
            map.at(i, j) = image.getRow(i)[j];
    const cleaning::RemovalReport report = cleaning::destripe(map);
    if (removed != nullptr)
        *removed = report;
    std::vector<std::int16_t> heights(map.count());
    for (std::size_t k = 0; k < map.count(); ++k)
        heights[k] = afmclean::savedHeight(map.samples[k]);
    return heights;
}

// Works on a copy of the defaults, so a case states just the fields its flags change and cannot
// affect the next case.
vanmoro::FilterOptions okDefaultsWith(const std::function<void(vanmoro::FilterOptions&)>& change)
{
    vanmoro::FilterOptions options = cleaning::Settings::okDefaults();
    change(options);
    return options;
}

// Pairs each set of flags with the library call that must give the same heights. The first case
// has no flags and expects destripe, which fixes the default method, and plain --auto must mean
// 12.0. Keep --noise-simple last: the test on generated scans reads the report left by the final
// case and expects that method in it.
std::vector<MethodCase> methodCases()
{
    using vanmoro::FilterOptions;
    // The lambdas capture this by value, because they are called after the function has returned.
    const FilterOptions ok = cleaning::Settings::okDefaults();
    return {
        {{}, [](const std::string& p) { return destripeHeights(p); }},
        {{"--auto"}, [](const std::string& p) { return ostrelAuto(p, 12.0); }},
        {{"--auto=4.5"}, [](const std::string& p) { return ostrelAuto(p, 4.5); }},
        {{"--low-cut", "40.7"}, [](const std::string& p) { return ostrelCut(p, false, 40.7); }},
        {{"--high-cut", "2000"}, [](const std::string& p) { return ostrelCut(p, true, 2000); }},
        {{"--correction"}, [ok](const std::string& p) { return vanmoroHeights(p, vanmoro::correction, ok); }},
        {{"--correction", "--absolute-threshold", "150", "--tolerance", "0.03125"},
         [](const std::string& p) {
             // One flag stands for two fields: giving --absolute-threshold must switch the
             // absolute threshold on as well as set its value. The tolerance is 1/32, which a
             // float holds exactly.
             return vanmoroHeights(p, vanmoro::correction, okDefaultsWith([](FilterOptions& o) {
                                       o.useAbsoluteThreshold = 1;
                                       o.absoluteThreshold = 150;
                                       o.tolerance = 0.03125f;
                                   }));
         }},
        {{"--correction-simple"},
         [ok](const std::string& p) { return vanmoroHeights(p, vanmoro::correctionSimple, ok); }},
        {{"--correction-simple", "--high", "--filter-width", "9"},
         [](const std::string& p) {
             // --high must both choose the high cut and leave the automatic mode; without the
             // second field the expected heights would come from another setting.
             return vanmoroHeights(p, vanmoro::correctionSimple, okDefaultsWith([](FilterOptions& o) {
                                       o.autoMode = 0;
                                       o.highCut = 1;
                                       o.filterWidth = 9;
                                   }));
         }},
        {{"--noise", "--derived-level", "200"},
         [](const std::string& p) {
             return vanmoroHeights(p, vanmoro::bruit, okDefaultsWith([](FilterOptions& o) { o.derivedLevel = 200; }));
         }},
        {{"--destripe"}, [](const std::string& p) { return destripeHeights(p); }},
        {{"--noise-simple"}, [ok](const std::string& p) { return vanmoroHeights(p, vanmoro::bruitSimple, ok); }},
    };
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Names the case in a failure message. The empty set of flags gets a word of its own, as a blank
// would not tell which case failed.
std::string joinedFlags(const std::vector<std::string>& flags)
{
    std::string text;
    for (const std::string& f : flags)
        text += " " + f;
    return text.empty() ? " (default)" : text;
}

void writeScan(const std::string& path, int width, int height, std::uint32_t seed, int channels = 1)
{
    SynthScanOptions options;
    options.width = width;
    options.height = height;
    options.seed = seed;
    options.channels = channels;
    ASSERT_TRUE(writeSynthScan(path, options));
}

// A report that is missing or broken makes parse throw, which fails the test at once. The tests
// that call this count on a report having been written.
json readReport(const std::string& outputDir)
{
    return json::parse(readBytes(outputDir + "/report.json"));
}

// The cleaned scan at output, against the input and the expected heights:
// re-read by Ostrel's reader, the header and the further images byte for byte.
void expectCleanedScan(const std::string& input, const std::string& output, const std::vector<std::int16_t>& expected)
{
    ostrel::ImageAFM source(input.c_str());
    ostrel::ImageAFM cleaned(output.c_str());
    // Status and dimensions are asserted before any sample is read, since the loop indexes
    // expected by the cleaned scan's width and height.
    ASSERT_EQ(cleaned.status(), afm::ReadStatus::Ok) << output;
    ASSERT_EQ(cleaned.getWidth(), source.getWidth());
    ASSERT_EQ(cleaned.getHeight(), source.getHeight());
    const int w = cleaned.getWidth();
    // Differences are counted and checked once, so a scan that is wrong throughout gives one
    // message and not thousands.
    std::size_t differing = 0;
    for (int i = 0; i < cleaned.getHeight(); ++i)
        for (int j = 0; j < w; ++j)
            differing += cleaned.getRow(i)[j] != expected[static_cast<std::size_t>(i) * w + j];
    EXPECT_EQ(differing, 0u) << output;

    const std::string in = readBytes(input), out = readBytes(output);
    ASSERT_EQ(in.size(), out.size()) << output;
    const std::size_t d = static_cast<std::size_t>(source.getDataOffset());
    // End of the first image, at 2 bytes a sample: a scan of 128 by 64 takes 16384 bytes from d.
    // Whatever follows belongs to the further images and must match the input to the last byte.
    const std::size_t imageEnd = d + 2 * static_cast<std::size_t>(w) * source.getHeight();
    EXPECT_EQ(out.compare(0, d, in, 0, d), 0) << "header of " << output;
    EXPECT_EQ(out.compare(imageEnd, std::string::npos, in, imageEnd, std::string::npos), 0)
        << "further images of " << output;
}

// Every file under a folder with its bytes, by path relative to it; the
// ledger of the outputs, whose lines come in the order the scans finished, left out.
std::map<std::string, std::string> folderContents(const std::string& folder)
{
    // Keys are relative paths such as "day1/s.000", so the contents of two different folders can
    // be compared directly with ==. Folders themselves are not recorded, so an empty one does not
    // show.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != afmclean::OutputLedger::FILE_NAME)
            files[entry.path().lexically_relative(folder).string()] = readBytes(entry.path().string());
    return files;
}

class Program : public ::testing::Test {
protected:
    // The libraries' chains also run inside this test process, and their trace would mix with the
    // test output. The target is shared by the whole process, so TearDown puts the standard one
    // back.
    void SetUp() override { ostrel::setTraceTarget(ostrel::NO_TRACE); }
    void TearDown() override { ostrel::setTraceTarget(ostrel::standardOutputTrace()); }

    // A session folder of generated scans; returns their paths.
    std::vector<std::string> session(int n, int width = 64, int height = 32)
    {
        // Scan k has seed k + 1 and 1, 2 or 3 images in turn, so sessions of three or more cover
        // files with further images to preserve. Scan 11 is called scan-11.001. Reports are sorted
        // by path, which puts scan-10 ahead of scan-2, so k equals the report's index just for
        // sessions of up to ten scans.
        fs::create_directories(in);
        std::vector<std::string> paths;
        for (int k = 0; k < n; ++k) {
            paths.push_back(in + "/scan-" + std::to_string(k) + ".00" + std::to_string(k % 10));
            writeScan(paths.back(), width, height, static_cast<std::uint32_t>(k + 1), 1 + k % 3);
        }
        return paths;
    }

    // Declared ahead of in and out, whose initialisers call it.
    ScratchDir dir;
    const std::string in = dir.file("in");
    const std::string out = dir.file("out");
};

}  // namespace

TEST_F(Program, RealScansEqualTheLibraryChainsBitForBit)
{
    const std::string samples = AFM_SAMPLES_DIR;
    if (!fs::is_directory(samples))
        GTEST_SKIP() << "no real scans in " << samples;
    for (const MethodCase& method : methodCases()) {
        SCOPED_TRACE(joinedFlags(method.flags));
        // Starts each method from an empty place. Outputs left by the method before would
        // otherwise count as earlier work, to be kept or refused.
        fs::remove_all(out);
        const ProgramResult run = runProgram(concat(method.flags, {samples, "-o", out, "-q"}));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const json report = readReport(out);
        int scans = 0;
        for (const auto& entry : fs::directory_iterator(samples)) {
            const std::string name = entry.path().filename().string();
            // The sample folder may hold other files, and those are not part of the count the
            // report is checked against.
            if (name.rfind("scan-", 0) != 0)
                continue;
            ++scans;
            expectCleanedScan(entry.path().string(), out + "/" + name, method.expected(entry.path().string()));
        }
        // Cleaned, or cleaned with no height changed (Vanmoro's clipping finds no level on some).
        EXPECT_EQ(report["summary"]["cleaned"].get<int>() + report["summary"]["unchanged"].get<int>(), scans);
    }
}

TEST_F(Program, GeneratedScansEqualTheLibraryChainsAndTheReportTellsWhatRan)
{
    // 128 * 64 samples is a power of two, which the Ostrel chain behind --auto requires, so all
    // the methods can run on the same session.
    const std::vector<std::string> scans = session(3, 128, 64);
    writeBytes(in + "/notes.txt", "tip changed after scan 2\n");
    for (const MethodCase& method : methodCases()) {
        SCOPED_TRACE(joinedFlags(method.flags));
        fs::remove_all(out);
        const ProgramResult run = runProgram(concat(method.flags, {in, "-o", out, "--json", "-j", "2"}));
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& scan : scans)
            expectCleanedScan(scan, out + "/" + fs::path(scan).filename().string(), method.expected(scan));
        // With --json, standard output must be the report and nothing else, or this parse would
        // throw.
        EXPECT_EQ(json::parse(run.out), readReport(out));
    }

    // The record of the last run (--noise-simple), field by field.
    const json report = readReport(out);
    EXPECT_EQ(report["tool"], "afmclean");
    EXPECT_FALSE(report["version"].get<std::string>().empty());
    // The last word of the command line is the job count given to -j, so this also shows that the
    // words are recorded in order.
    EXPECT_EQ(report["command_line"].back(), "2");
    EXPECT_EQ(report["options"]["method"], "noise-simple");
    EXPECT_EQ(report["options"]["filter"]["tolerance"], 0.125);
    EXPECT_EQ(report["options"]["jobs"], 2);
    EXPECT_FALSE(report["started"].get<std::string>().empty());
    EXPECT_EQ(report["summary"]["scans"], 3);
    EXPECT_EQ(report["summary"]["other_files"], 1);
    EXPECT_EQ(report["other_files"][0], in + "/notes.txt");
    ASSERT_EQ(report["scans"].size(), 3u);
    for (std::size_t k = 0; k < scans.size(); ++k) {
        const json& entry = report["scans"][k];
        EXPECT_EQ(entry["path"], scans[k]);  // sorted by input path
        EXPECT_EQ(entry["bytes"], fs::file_size(scans[k]));
        EXPECT_EQ(entry["sha256"], afmclean::sha256OfFile(scans[k]));
        EXPECT_EQ(entry["width"], 128);
        EXPECT_EQ(entry["height"], 64);
        EXPECT_EQ(entry["outcome"], "cleaned");
        EXPECT_GE(entry["seconds"].get<double>(), 0.0);
        // The cleaned scan and its preview. Their digests are recomputed from the files on disk,
        // so the report cannot name bytes that were not written.
        ASSERT_EQ(entry["outputs"].size(), 2u);
        for (const json& output : entry["outputs"])
            EXPECT_EQ(output["sha256"], afmclean::sha256OfFile(out + "/" + output["path"].get<std::string>()));
    }
    const std::string page = readBytes(out + "/index.html");
    EXPECT_NE(page.find("scan-0.000.png"), std::string::npos);
    // The page has to open from disk on its own: no script, and no address that would be fetched.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);

    // The method's numbers: Ostrel's LO and HI, as the library finds them.
    fs::remove_all(out);
    ASSERT_EQ(runProgram({"--auto", in, "-o", out, "-q"}).status, 0);
    ostrel::ImageAFM image(scans[0].c_str());
    ostrel::NoiseBand band;
    // This call is made for the band it fills in. The cleaned signal it returns belongs to the
    // caller and is deleted straight away.
    delete ostrel::cleanAuto(ostrel::Signal1D(image), 128, 12.0, band);
    EXPECT_EQ(readReport(out)["scans"][0]["numbers"], (json{{"lo", band.lo}, {"hi", band.hi}}));
    fs::remove_all(out);
    // The value starts with a minus sign and must be taken as the threshold, not as another
    // option.
    ASSERT_EQ(runProgram({"--correction", "--absolute-threshold", "-7", in, "-o", out, "-q"}).status, 0);
    EXPECT_EQ(readReport(out)["scans"][0]["numbers"], (json{{"threshold", -7.0}}));
}

// Destripe takes any size: scenes of sizes that are not powers of two, with
// every artefact, are cleaned as the library cleans them, and the report and
// the index page carry what was removed. Two runs give the same bytes.
TEST_F(Program, DestripeCleansAnySizeAndReportsWhatItRemoved)
{
    fs::create_directories(in);
    std::vector<std::string> scans;
    for (const SceneSpec& spec : {SceneSpec{SceneSurface::Grains5, ArtefactAll, 200, 120, 3},
                                  SceneSpec{SceneSurface::Terraces, ArtefactHum | ArtefactScars, 97, 131, 5}}) {
        ASSERT_TRUE(writeScene(in, makeScene(spec)));
        scans.push_back(in + "/" + sceneName(spec) + "-scan.000");
        // The scene is written with its clean truth beside it. Left in the folder, the truth would
        // be found as one more scan and upset the counts below.
        fs::remove(in + "/" + sceneName(spec) + "-truth.000");
    }
    // The same input cleaned into two folders. Neither run can see the other's outputs, so equal
    // bytes mean that the cleaning itself repeats.
    const std::string again = dir.file("again");
    for (const std::string& target : {out, again}) {
        const ProgramResult run = runProgram({"--destripe", in, "-o", target, "-q", "--pgm"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const json report = readReport(out);
    EXPECT_EQ(report["options"]["method"], "destripe");
    ASSERT_EQ(report["scans"].size(), scans.size());
    const std::string page = readBytes(out + "/index.html");
    for (std::size_t k = 0; k < scans.size(); ++k) {
        SCOPED_TRACE(scans[k]);
        cleaning::RemovalReport removed;
        // One library call gives both the expected heights and the numbers the report must carry.
        const std::vector<std::int16_t> expected = destripeHeights(scans[k], &removed);
        expectCleanedScan(scans[k], out + "/" + fs::path(scans[k]).filename().string(), expected);
        const json& entry = report["scans"][k];
        EXPECT_EQ(entry["path"], scans[k]);
        EXPECT_EQ(entry["outcome"], "cleaned");
        const json& numbers = entry["numbers"];
        // These numbers are compared exactly, doubles included. That works because the program and
        // this test run the same computation and the JSON text brings a double back unchanged.
        EXPECT_EQ(numbers["rows_aligned"], removed.rowsAligned);
        EXPECT_EQ(numbers["row_slopes_fitted"], removed.rowSlopesFitted);
        EXPECT_EQ(numbers["row_offset_rms"], removed.rowOffsetRms);
        EXPECT_EQ(numbers["row_stage_skipped"], removed.rowStageSkipped);
        EXPECT_EQ(numbers["drift_only"], removed.driftOnly);
        EXPECT_EQ(numbers["drift_degree"], removed.driftDegree);
        EXPECT_EQ(numbers["banding_octaves_kept"], removed.bandingOctavesKept);
        EXPECT_EQ(numbers["row_levels_direct"], removed.rowLevelsDirect);
        EXPECT_EQ(numbers["row_offset_share"], removed.rowOffsetShare);
        EXPECT_EQ(numbers["row_share_kept"], removed.rowShareKept);
        EXPECT_EQ(numbers["hum_frequencies"], removed.humFrequencies);
        EXPECT_EQ(numbers["hum_amplitudes"], removed.humAmplitudes);
        EXPECT_EQ(numbers["scars_repaired"], removed.scarsRepaired);
        EXPECT_EQ(numbers["scar_samples"], removed.scarSamples);
        EXPECT_EQ(numbers["masked_samples"], removed.maskedSamples);
        EXPECT_EQ(numbers["plane_a"], removed.planeA);
        EXPECT_EQ(numbers["plane_b"], removed.planeB);
        EXPECT_EQ(numbers["plane_c"], removed.planeC);
        // The scenes hold hum and scars, and destripe finds them.
        EXPECT_GT(removed.humFrequencies.size(), 0u);
        EXPECT_GT(removed.scarsRepaired, 0);
        EXPECT_NE(page.find("scars_repaired " + std::to_string(removed.scarsRepaired)), std::string::npos);
    }
    std::map<std::string, std::string> first = folderContents(out), second = folderContents(again);
    // The report and the page are left out because they carry the details of each run, such as its
    // times.
    for (auto* files : {&first, &second}) {
        files->erase("report.json");
        files->erase("index.html");
    }
    // Three files a scan: the cleaned scan, its preview and the PGM that --pgm adds.
    EXPECT_EQ(first.size(), 3 * scans.size());
    EXPECT_EQ(first, second);
    EXPECT_EQ(readReport(again)["scans"][0]["numbers"], report["scans"][0]["numbers"]);
}

TEST_F(Program, ADamagedScanAmongGoodOnesExitsWithOneAndTheOthersAreWritten)
{
    const std::vector<std::string> scans = session(3);
    const std::string whole = readBytes(scans[1]);
    writeBytes(scans[1], whole.substr(0, 40960 + 1000));  // the samples end early
    writeScan(in + "/odd.000", 48, 32, 9);                // 1536 samples: not a power of two
    // --auto is chosen because its chain needs a power of two of samples, so odd.000 is refused.
    // The default method would accept that size.
    const ProgramResult run = runProgram({"--auto", in, "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("scan-1.001: refused"), std::string::npos) << run.err;
    const json report = readReport(out);
    EXPECT_EQ(report["summary"]["cleaned"], 2);
    EXPECT_EQ(report["summary"]["refused"], 2);
    // The report is sorted by path: odd.000 comes first, then scan-0, scan-1 and scan-2, which
    // puts the damaged scan at index 2.
    const json& damaged = report["scans"][2];
    EXPECT_EQ(damaged["path"], scans[1]);
    EXPECT_EQ(damaged["outcome"], "refused");
    EXPECT_EQ(damaged["reason"], afm::readStatusText(afm::ReadStatus::Truncated));
    EXPECT_TRUE(damaged["outputs"].empty());
    // A refused scan leaves no file behind, so whatever stands in the output folder was cleaned.
    EXPECT_FALSE(fs::exists(out + "/scan-1.001"));
    const json& odd = report["scans"][0];
    EXPECT_EQ(odd["outcome"], "refused");
    EXPECT_NE(odd["reason"].get<std::string>().find("not a power of two"), std::string::npos);
    EXPECT_TRUE(fs::exists(out + "/scan-0.000"));
    EXPECT_TRUE(fs::exists(out + "/scan-2.002.png"));
    const std::string page = readBytes(out + "/index.html");
    const std::size_t list = page.find("Not cleaned");
    ASSERT_NE(list, std::string::npos);
    // The scans that were not cleaned are listed above the table, where they are seen before the
    // results.
    EXPECT_LT(list, page.find("<table>"));
    EXPECT_NE(page.find(scans[1] + "</code>: refused, the file ends before"), std::string::npos) << page;
}

// An output that cannot be written fails that scan with the system's reason;
// the others are written and the run exits with 1.
TEST_F(Program, AnOutputThatCannotBeWrittenFailsItsScanOnly)
{
    session(2);
    fs::create_directories(out + "/scan-0.000.png");  // a folder where the preview would go
    const ProgramResult run = runProgram({in, "-o", out, "-q"});
    EXPECT_EQ(run.status, 1);
    const json report = readReport(out);
    EXPECT_EQ(report["scans"][0]["outcome"], "failed");
    EXPECT_NE(report["scans"][0]["reason"].get<std::string>().find("Is a directory"), std::string::npos)
        << report["scans"][0]["reason"];
    EXPECT_EQ(report["scans"][1]["outcome"], "cleaned");
    // Looks for names that go on after ".png", as a temporary file's would. The folder standing in
    // the preview's place ends in ".png" and is not matched.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_EQ(entry.path().filename().string().find(".png."), std::string::npos) << "temporary file left";
}

TEST_F(Program, NothingToCleanOrNowhereSafeToWriteExitsWithTwoBeforeAnythingRuns)
{
    fs::create_directories(in);
    writeBytes(in + "/README", "no scans here\n");
    ProgramResult run = runProgram({in, "-o", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no scan found"), std::string::npos) << run.err;
    // With nothing to clean, not even the output folder may be made.
    EXPECT_FALSE(fs::exists(out));

    const std::vector<std::string> scans = session(2);
    // One missing input stops the whole run, although the folder beside it now holds two good
    // scans: a mistyped path is reported before any work is done.
    run = runProgram({in, dir.file("missing.000"), "-o", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("missing.000"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));

    // OUTDIR over the inputs: refused, the inputs left as they were.
    const std::map<std::string, std::string> before = folderContents(in);
    run = runProgram({in, "-o", in});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("would replace an input"), std::string::npos) << run.err;
    EXPECT_EQ(folderContents(in), before);
    // Giving the file itself with its own folder as output leads to the same clash, and --force
    // does not lift the refusal.
    run = runProgram({scans[0], "-o", fs::path(scans[0]).parent_path().string(), "--force"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(folderContents(in), before);

    EXPECT_EQ(runProgram({"--bogus", in, "-o", out}).status, 2);
}

TEST_F(Program, VersionAndHelpEndWithZero)
{
    ProgramResult run = runProgram({"--version"});
    EXPECT_EQ(run.status, 0);
    // Compared whole, so the version line must have nothing before or after it.
    EXPECT_EQ(run.out, std::string("afmclean ") + AFM_VERSION + "\n");
    run = runProgram({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Exit status"), std::string::npos);
}

TEST_F(Program, ARunAgainKeepsWhatIsThereAndForceWritesItAgain)
{
    session(3);
    ASSERT_EQ(runProgram({in, "-o", out, "-q"}).status, 0);
    const std::map<std::string, std::string> first = folderContents(out);

    // With just the preview gone, the scan has to be cleaned again while its saved file, still
    // there and unchanged, is kept. Hence outputs[0] is marked kept and outputs[1] is not.
    fs::remove(out + "/scan-1.001.png");
    ProgramResult run = runProgram({in, "-o", out, "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    json report = readReport(out);
    EXPECT_EQ(report["summary"]["skipped"], 2);
    EXPECT_EQ(report["summary"]["cleaned"], 1);
    const json& redone = report["scans"][1];
    EXPECT_EQ(redone["outputs"][0]["kept"], true);
    EXPECT_EQ(redone["outputs"][1]["kept"], false);
    // The preview made again must equal the first one, and the files kept must be untouched. The
    // report and the page describe the second run and so may differ.
    for (const auto& [name, bytes] : first) {
        if (name != "report.json" && name != "index.html") {
            EXPECT_EQ(readBytes(out + "/" + name), bytes) << name;
        }
    }

    // Kept scans keep the numbers their outputs were made with.
    EXPECT_EQ(report["scans"][0]["numbers"], json::parse(first.at("report.json"))["scans"][0]["numbers"]);
    EXPECT_FALSE(report["scans"][0]["numbers"].empty());

    // An output changed since afmclean wrote it is the user's now: never
    // replaced, with or without --force, and nothing else is written either.
    writeBytes(out + "/scan-0.000", "left alone");
    const std::map<std::string, std::string> before = folderContents(out);
    for (const std::vector<std::string>& words : {std::vector<std::string>{in, "-o", out, "-q"},
                                                  std::vector<std::string>{in, "-o", out, "-q", "--force"}}) {
        run = runProgram(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(out + "/scan-0.000 is there and afmclean did not write it"), std::string::npos)
            << run.err;
        // The comparison includes the report and the index page, so a refused run may not touch
        // its own records either.
        EXPECT_EQ(folderContents(out), before);
    }
    // With the user's file out of the way the name is free again. Under --force all three scans
    // are cleaned, none skipped, and the bytes match the first run's.
    fs::remove(out + "/scan-0.000");
    ASSERT_EQ(runProgram({in, "-o", out, "-q", "--force"}).status, 0);
    report = readReport(out);
    EXPECT_EQ(report["summary"]["cleaned"], 3);
    EXPECT_EQ(readBytes(out + "/scan-0.000"), first.at("scan-0.000"));
}

TEST_F(Program, AnyNumberOfJobsGivesTheSameBytes)
{
    session(12, 128, 128);
    const std::string one = dir.file("one"), eight = dir.file("eight");
    ASSERT_EQ(runProgram({in, "-o", one, "-j", "1", "--pgm", "-q"}).status, 0);
    ASSERT_EQ(runProgram({in, "-o", eight, "-j", "8", "--pgm", "-q"}).status, 0);
    std::map<std::string, std::string> a = folderContents(one), b = folderContents(eight);
    // 12 scans with three files each, plus the report and the index page: 38 files.
    EXPECT_EQ(a.size(), 12u * 3 + 2);
    const std::string pgm = a["scan-0.000.pgm"];
    // The PGM header is 15 bytes, so the file must have 15 + 16384 = 16399. Its width is that of
    // the scan, so it holds a single image and not two side by side.
    const std::string head = "P5\n128 128\n255\n";
    EXPECT_EQ(pgm.substr(0, head.size()), head);
    EXPECT_EQ(pgm.size(), head.size() + 128 * 128);
    for (const char* record : {"report.json", "index.html"}) {
        a.erase(record);
        b.erase(record);
    }
    // Not EXPECT_EQ, which on a difference would print the binary contents of all the files.
    EXPECT_TRUE(a == b);

    // The reports differ only in times, the command line and the options it set.
    json ra = readReport(one), rb = readReport(eight);
    // What remains after this, down to the order of the scans and their digests, must not depend
    // on which job finished first.
    for (json* r : {&ra, &rb}) {
        for (const char* key : {"started", "finished", "command_line"})
            r->erase(key);
        (*r)["options"].erase("jobs");
        (*r)["options"].erase("output");
        for (json& scan : (*r)["scans"])
            scan.erase("seconds");
    }
    EXPECT_EQ(ra, rb);
}

TEST_F(Program, PathsFromStandardInputKeepTheirFolders)
{
    fs::create_directories(in + "/day1");
    fs::create_directories(in + "/day2");
    writeScan(in + "/day1/s.000", 32, 32, 1);
    writeScan(in + "/day2/s.000", 32, 32, 2);
    writeBytes(in + "/day2/log.txt", "x\n");
    EXPECT_EQ(runProgram({"-", "-o", out, "-q"}, "").status, 2);  // nothing on standard input: no scan
    ProgramResult run = runProgram({"-", "-o", out}, "day1/s.000\nday2/s.000\nday2/log.txt\n");
    EXPECT_EQ(run.status, 2) << "relative paths are taken from the current folder, not from in/";

    // An absolute path keeps no folder, so both scans would be saved as s.000. The first is
    // cleaned and the second refused, which makes the status 1 and not 2.
    const std::string list = in + "/day1/s.000\n" + in + "/day2/s.000\n";
    run = runProgram({"-", "-o", out, "-q"}, list);
    ASSERT_EQ(run.status, 1) << run.err;  // absolute paths: both would be called s.000
    json report = readReport(out);
    EXPECT_EQ(report["scans"][0]["outcome"], "cleaned");
    EXPECT_EQ(report["scans"][1]["outcome"], "refused");

    // Relative paths keep their folders under OUTDIR, as a find pipe gives them.
    const fs::path cwd = fs::current_path();
    // The child process inherits the current folder, so this is what gives the relative paths
    // their meaning. It is set back before the next ASSERT, which could leave the test early with
    // the process still inside a scratch folder.
    fs::current_path(in);
    run = runProgram({"-", "-o", out, "-q", "--force"}, "./day1/s.000\nday2/s.000\nday2/log.txt\n");
    fs::current_path(cwd);
    ASSERT_EQ(run.status, 0) << run.err;
    report = readReport(out);
    EXPECT_EQ(report["summary"]["cleaned"], 2);
    EXPECT_EQ(report["summary"]["other_files"], 1);
    EXPECT_TRUE(fs::exists(out + "/day1/s.000"));
    EXPECT_TRUE(fs::exists(out + "/day2/s.000.png"));
}

// Stopped while it runs: the scans in progress are finished, nothing partial
// is left, the report tells what was not started, and a run again finishes.
TEST_F(Program, SigtermStopsAfterTheScansInProgress)
{
    // Many large scans for two jobs, so that work is left when the signal arrives.
    session(40, 512, 512);
    RunningProgram program({in, "-o", out, "-j", "2"}, "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The first preview shows that at least one scan is finished, which the check on cleaned
    // needs. The deadline keeps a run that hangs or fails from holding the test for good.
    while (!fs::exists(out + "/scan-0.000.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    program.signal(SIGTERM);
    const ProgramResult run = program.wait();
    // The shell's convention for a process ended by a signal: 128 + 15 = 143.
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    const json report = readReport(out);
    EXPECT_EQ(report["stopped_by"], "SIGTERM");
    const int cleaned = report["summary"]["cleaned"];
    EXPECT_GE(cleaned, 1);
    EXPECT_GE(report["summary"]["interrupted"].get<int>(), 1);
    // The scans are either finished or not begun. One broken off halfway would be missing from
    // both counts.
    EXPECT_EQ(cleaned + report["summary"]["interrupted"].get<int>(), 40);

    // Every file in OUTDIR is a complete output the report names.
    std::map<std::string, std::string> named{{"report.json", ""}, {"index.html", ""}};
    for (const json& scan : report["scans"])
        for (const json& output : scan["outputs"])
            named[output["path"]] = output["sha256"];
    for (const auto& [name, bytes] : folderContents(out)) {
        ASSERT_TRUE(named.count(name)) << "unexpected file " << name;
        // The name is tested before it is looked up, because operator[] would add an unknown name
        // with an empty digest.
        if (name != "report.json" && name != "index.html") {
            EXPECT_EQ(afmclean::sha256Hex(bytes.data(), bytes.size()), named[name]) << name;
        }
    }

    const ProgramResult again = runProgram({in, "-o", out, "-q"});
    EXPECT_EQ(again.status, 0) << again.err;
    // The second run skips exactly the scans the stopped run had finished, so none of that work is
    // lost or repeated.
    EXPECT_EQ(readReport(out)["summary"]["skipped"], cleaned);
}

// Every file under folder is the report, the index page, one of others, or a
// whole output that the report names with its digest: nothing partial, no
// temporary file.
void expectOnlyWholeOutputs(const std::string& folder, const json& report, const std::vector<std::string>& others = {})
{
    // An empty digest means that the name is allowed but its bytes are not checked. That suits the
    // report, the index page and the files a test put there itself.
    std::map<std::string, std::string> named{{"report.json", ""}, {"index.html", ""}};
    for (const std::string& other : others)
        named[other] = "";
    // An output without a digest is not added, so a file found under its name fails the test.
    for (const json& scan : report["scans"])
        for (const json& output : scan["outputs"])
            if (!output["sha256"].get<std::string>().empty())
                named[output["path"]] = output["sha256"];
    for (const auto& [name, bytes] : folderContents(folder)) {
        ASSERT_TRUE(named.count(name)) << "a file the report does not name: " << name;
        if (!named[name].empty()) {
            EXPECT_EQ(afmclean::sha256Hex(bytes.data(), bytes.size()), named[name]) << name;
        }
    }
}

// Output folders that cannot take the outputs while the batch runs: one
// replaced by a file (a folder gone), one that cannot be written. Those scans
// fail with the system's reason, the batch goes on with the others, the
// report says which failed and why, the exit status is 1.
TEST_F(Program, AnOutputFolderGoneOrReadOnlyFailsItsScansAndTheBatchGoesOn)
{
    // Two scans in each of three folders: one whose outputs can be written, and two whose output
    // folders are spoiled in different ways.
    for (const char* folder : {"a", "gone", "readonly"}) {
        fs::create_directories(in + "/" + folder);
        for (int k = 0; k < 2; ++k)
            writeScan(in + "/" + folder + "/scan-" + std::to_string(k) + ".000", 32, 32, 7 + k);
    }
    fs::create_directories(out + "/readonly");
    writeBytes(out + "/gone", "a file where the folder was");
    // Root writes through permissions; an immutable folder stops it too.
    const bool readOnly = geteuid() != 0 ? chmod((out + "/readonly").c_str(), 0555) == 0
                                         : std::system(("chattr +i '" + out + "/readonly' 2>/dev/null").c_str()) == 0;
    const ProgramResult run = runProgram({in, "-o", out, "-q", "-j", "3"});
    // Lifted right after the run and before any assertion, because the scratch folder could not be
    // deleted while this one is locked.
    if (geteuid() == 0)
        std::system(("chattr -i '" + out + "/readonly' 2>/dev/null").c_str());
    else
        chmod((out + "/readonly").c_str(), 0755);
    EXPECT_EQ(run.status, 1) << run.err;
    const json report = readReport(out);
    // Looking entries up by path keeps the checks free of the report's order.
    std::map<std::string, json> byPath;
    for (const json& scan : report["scans"])
        byPath[scan["path"].get<std::string>()] = scan;
    for (int k = 0; k < 2; ++k) {
        const std::string name = "/scan-" + std::to_string(k) + ".000";
        EXPECT_EQ(byPath[in + "/a" + name]["outcome"], "cleaned");
        const json& gone = byPath[in + "/gone" + name];
        EXPECT_EQ(gone["outcome"], "failed");
        EXPECT_NE(gone["reason"].get<std::string>().find(out + "/gone"), std::string::npos) << gone["reason"];
        if (readOnly) {
            const json& locked = byPath[in + "/readonly" + name];
            EXPECT_EQ(locked["outcome"], "failed");
            EXPECT_FALSE(locked["reason"].get<std::string>().empty());
        }
    }
    EXPECT_EQ(readBytes(out + "/gone"), "a file where the folder was");
    expectOnlyWholeOutputs(out, report, {"gone"});
    // Comes last so that the checks on the other two folders have already run. The skip then tells
    // that the read-only part was not tried.
    if (!readOnly)
        GTEST_SKIP() << "no way to make a folder read-only here: only the folder gone was tried";
}

// SIGINT or SIGTERM at random moments of many runs over a batch of 50 small
// scans: every file under its final name is a whole output that the report
// names, the report is written, and a run again finishes the rest.
TEST_F(Program, StoppedAtRandomMomentsLeavesWholeOutputsAndARunAgainFinishes)
{
    session(50, 32, 32);
    const auto started = std::chrono::steady_clock::now();
    // An undisturbed run first, to learn how long the batch takes on this machine. The stops below
    // are spread over that time.
    ASSERT_EQ(runProgram({in, "-o", dir.file("whole"), "-q", "-j", "2"}).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    // A fixed seed gives the same choice of signals on each run. The delays still vary, as they
    // depend on the time just measured.
    std::mt19937 random(16);
    for (int round = 0; round < 8; ++round) {
        const std::string folder = dir.file("stopped-" + std::to_string(round));
        const int signal = random() % 2 == 0 ? SIGINT : SIGTERM;
        // From 0 up to and including the full time: with 400000 microseconds measured, the
        // remainder by 400001 reaches 400000. Stops can thus fall at the very start and near or
        // after the end.
        const auto delay = std::chrono::microseconds(random() % (whole.count() + 1));
        SCOPED_TRACE("round " + std::to_string(round) + ": signal " + std::to_string(signal) + " after " +
                     std::to_string(delay.count()) + " us");
        RunningProgram program({in, "-o", folder, "-j", "2"}, "");
        // The folder is made once the inputs are found, long after the stop handlers are in place.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(folder) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(delay);
        program.signal(signal);
        const ProgramResult run = program.wait();
        const json report = readReport(folder);
        // The signal may come when the run is already done, which is no failure; the batch must
        // then be complete. Otherwise both the status and the report have to name the signal that
        // was sent.
        if (run.status == 0) {
            EXPECT_EQ(report["summary"]["cleaned"], 50);  // done before the signal came
        } else {
            EXPECT_EQ(run.status, 128 + signal) << run.err;
            EXPECT_EQ(report["stopped_by"], signal == SIGINT ? "SIGINT" : "SIGTERM");
        }
        expectOnlyWholeOutputs(folder, report);
        const ProgramResult again = runProgram({in, "-o", folder, "-q", "-j", "2"});
        EXPECT_EQ(again.status, 0) << again.err;
        const json finished = readReport(folder);
        // Whatever the stopped run left undone is cleaned now and the rest skipped, and the two
        // together make up the batch.
        EXPECT_EQ(finished["summary"]["cleaned"].get<int>() + finished["summary"]["skipped"].get<int>(), 50);
        // 50 scans with a preview each, the report and the page: 102 files, so no temporary file
        // has survived either run.
        EXPECT_EQ(folderContents(folder).size(), 2u + 2 * 50);
    }
}

// The soak: afmclean -j 8 over a thousand generated scans in the sanitizer
// build, where the leak checker fails the run at its end if anything leaked.
// The peak memory of the run is printed.
TEST_F(Program, SoakOfAThousandScansLeaksNothing)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the soak runs in the sanitizer build";
#endif
    session(1000, 64, 64);
    const ProgramResult run = runProgram({in, "-o", out, "-q", "-j", "8"});
    // A leak found at the end of the program makes its status non-zero. The error text is cut at
    // 4000 characters, as a leak report over so many scans could be very long.
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 4000);
    EXPECT_EQ(readReport(out)["summary"]["cleaned"], 1000);
    rusage children{};
    // Covers the children this process has waited for, and ru_maxrss is the peak of the largest
    // one, not a sum. Linux gives it in kilobytes, hence the division by 1024.
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("peak memory of the largest afmclean run: %ld MB\n", children.ru_maxrss / 1024);
}
