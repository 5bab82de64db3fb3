// When the machine says no: memory a scan or a transform needs that the
// process may not have, a disk that fills during a save, a scan cut short
// between its judging and its reading. Limits are set in a child process
// (RLIMIT_AS, RLIMIT_FSIZE), which reports back what it saw.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "afm/AfmLayout.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/images/Trace.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/Signal1D.h"
#include "tests/support/TestFiles.h"
#include "tools/SynthScan.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/Treatments.h"

namespace {

// The address space needs of AddressSanitizer (terabytes of shadow) make a
// lowered RLIMIT_AS meaningless in the sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SPACE_LIMITS_WORK = false;
#else
constexpr bool ADDRESS_SPACE_LIMITS_WORK = true;
#endif

// Runs body in a child process under the limits; its text back: empty when
// all went as expected, else what did not. A child that dies says how.
struct Limits {
    rlim_t addressSpaceAbove = 0;  // bytes allowed beyond what the child has mapped (0: no limit)
    rlim_t fileSize = 0;           // largest file the child may write (0: no limit)
};

long long mappedBytes()
{
    long long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f != nullptr) {
        if (std::fscanf(f, "%lld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

std::string inChild(const Limits& limits, const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (limits.fileSize != 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            const rlimit size{limits.fileSize, limits.fileSize};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        if (limits.addressSpaceAbove != 0) {
            const rlim_t cap = static_cast<rlim_t>(mappedBytes()) + limits.addressSpaceAbove;
            const rlimit space{cap, cap};
            setrlimit(RLIMIT_AS, &space);
        }
        const std::string said = body();
        const ssize_t n = write(channel[1], said.data(), said.size());
        _exit(n == static_cast<ssize_t>(said.size()) ? 0 : 3);
    }
    close(channel[1]);
    std::string said;
    char buffer[512];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status)) + " after: " + said;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed to report: " + said;
    return said;
}

// Collects what differs from the expectation, for the parent to show.
struct Findings {
    std::string text;
    void expect(bool holds, const std::string& what)
    {
        if (!holds)
            text += what + "\n";
    }
};

std::string synthScan(int width, int height, int channels = 1)
{
    SynthScanOptions options;
    options.width = width;
    options.height = height;
    options.channels = channels;
    const std::vector<unsigned char> bytes = makeSynthScan(options);
    return std::string(bytes.begin(), bytes.end());
}

// A scan whose header states 16384 x 16384 samples, all there: a sparse file
// of half a gigabyte, which takes no room on the disk.
std::string writeHugeScan(const ScratchDir& dir)
{
    std::string bytes = synthScan(16, 8);
    const std::size_t dataOffset = 40960;
    std::string header = bytes.substr(0, dataOffset);
    for (const std::string line : {"\\Valid data len X: 16\r", "\\Valid data len Y: 8\r"}) {
        const std::size_t at = header.find(line);
        if (at == std::string::npos)
            return std::string();
        header.replace(at, line.size(), line.substr(0, line.find(':') + 1) + " 16384\r");
    }
    header.resize(dataOffset);  // the NUL padding of the block gives the bytes back
    const std::string path = dir.file("huge.000");
    writeBytes(path, header);
    if (truncate(path.c_str(), static_cast<off_t>(dataOffset) + 2LL * 16384 * 16384) != 0)
        return std::string();
    return path;
}

class MachineSaysNo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel::setTraceTarget(ostrel::NO_TRACE);
        small = dir.file("small.000");
        writeBytes(small, synthScan(16, 8));
    }
    void TearDown() override { ostrel::setTraceTarget(ostrel::standardOutputTrace()); }

    ScratchDir dir;
    std::string small;
};

TEST_F(MachineSaysNo, ScanLargerThanMemoryIsRefusedWithItsSizeAndTheLoadedImageKept)
{
    if (!ADDRESS_SPACE_LIMITS_WORK)
        GTEST_SKIP() << "address space limits do not hold under AddressSanitizer";
    const std::string huge = writeHugeScan(dir);
    ASSERT_FALSE(huge.empty());
    const std::string said = inChild({256u << 20, 0}, [&] {
        Findings found;
        ostrel::ImageAFM image(small.c_str());
        const short corner = image.getRow(0)[0];
        afm::AfmInput judged = afm::judgeAfm(afm::InputFile::open(huge.c_str()));
        found.expect(judged.status == afm::ReadStatus::Ok, "the huge scan is not judged sound");
        image.load(huge.c_str(), judged);
        found.expect(image.status() == afm::ReadStatus::OutOfMemory, "Ostrel: not refused for memory");
        found.expect(afm::refusalReason(image.status(), judged.layout) ==
                         "there is not enough memory for a 16384 x 16384 scan",
                     "Ostrel's reason: " + afm::refusalReason(image.status(), judged.layout));
        found.expect(image.getWidth() == 16 && image.getHeight() == 8 && image.getRow(0)[0] == corner,
                     "Ostrel: the loaded image was not kept");
        found.expect(!afm::memoryAvailable(19ull << 28), "the show check found memory for the scan");

        vanmoro::Signal1D signal;
        signal.load(small.c_str());
        const float first = signal.getSample(0).re;
        signal.load(huge.c_str());
        found.expect(signal.loadStatus() == afm::ReadStatus::OutOfMemory, "Vanmoro: not refused for memory");
        found.expect(signal.isLoaded() && signal.getWidth() == 16 && signal.getCount() == 128 &&
                         signal.getSample(0).re == first,
                     "Vanmoro: the loaded image was not kept");
        return found.text;
    });
    EXPECT_EQ(said, "");
}

// Where the limit allows it the same scan is read whole (half a gigabyte of rows).
TEST_F(MachineSaysNo, ScanOf16384By16384IsReadWhereMemoryAllows)
{
    if (!ADDRESS_SPACE_LIMITS_WORK)
        GTEST_SKIP() << "half a gigabyte of rows is too much beside the sanitizers' shadow";
    const std::string huge = writeHugeScan(dir);
    ASSERT_FALSE(huge.empty());
    const std::string said = inChild({2048u << 20, 0}, [&] {
        Findings found;
        ostrel::ImageAFM image(huge.c_str());
        found.expect(image.status() == afm::ReadStatus::Ok, afm::readStatusText(image.status()));
        found.expect(image.getWidth() == 16384 && image.getHeight() == 16384, "not 16384 x 16384");
        found.expect(image.hasRows() && image.getRow(16383)[16383] == 0, "the last sample is not the file's");
        return found.text;
    });
    EXPECT_EQ(said, "");
}

// 2^20 samples: each transform's working memory is several megabytes, more
// than the child may map beyond what it holds.
TEST_F(MachineSaysNo, TransformWithoutWorkingMemoryLeavesTheSamplesAndSaysSo)
{
    if (!ADDRESS_SPACE_LIMITS_WORK)
        GTEST_SKIP() << "address space limits do not hold under AddressSanitizer";
    const unsigned n = 1u << 20;
    ostrel::Signal1D english(n);
    vanmoro::Signal1D french(n);
    for (unsigned i = 0; i < n; ++i) {
        english[i] = ostrel::Complex(static_cast<double>(i % 97), 0.0);
        french.setSample(i, vanmoro::ComplexF(static_cast<float>(i % 89), 0.0f));
    }
    const std::string said = inChild({1u << 20, 0}, [&] {
        Findings found;
        found.expect(!ostrel::manualForward(english), "Ostrel: the forward step did not fail");
        bool same = true;
        for (unsigned i = 0; i < n; ++i)
            same = same && english[i].re == static_cast<double>(i % 97) && english[i].im == 0.0;
        found.expect(same, "Ostrel: the samples changed");
        found.expect(!ostrel::manualInverse(english), "Ostrel: the inverse step did not fail");
        ostrel::NoiseBand band;
        found.expect(ostrel::cleanAuto(english, 1024, 12.0, band) == nullptr, "Ostrel: Auto gave a result");

        found.expect(!french.fft(), "Vanmoro: the transform did not fail");
        same = true;
        for (unsigned i = 0; i < n; ++i)
            same = same && french.getSample(i).re == static_cast<float>(i % 89) && french.getSample(i).im == 0.0f;
        found.expect(same, "Vanmoro: the samples changed");
        return found.text;
    });
    EXPECT_EQ(said, "");
}

// The disk fills (the file size limit) during the save: the earlier file at
// the target stays as it was, no temporary file is left, the reason is the C
// library's.
TEST_F(MachineSaysNo, FullDiskDuringASaveKeepsTheOldFileAndLeavesNoTemporary)
{
    const std::string target = dir.file("saved.000");
    const std::string picture = dir.file("saved.pnm");
    const std::string french = dir.file("enregistre.000");
    const std::string earlier = "an earlier file of that name";
    for (const std::string& path : {target, picture, french})
        writeBytes(path, earlier);
    const std::string big = dir.file("big.000");
    writeBytes(big, synthScan(256, 256));
    const std::string said = inChild({0, 64 * 1024}, [&] {
        Findings found;
        ostrel::ImageAFM image(big.c_str());
        const afm::WriteResult written = image.write(target.c_str());
        found.expect(!written, "the AFM save did not fail");
        found.expect(written.reason() == std::strerror(EFBIG), "AFM reason: " + written.reason());
        const std::unique_ptr<ostrel::ImageGray> grey(image.toImageGray(512, 512));
        found.expect(grey != nullptr, "no grey picture was made");
        const afm::WriteResult pictured = grey ? grey->write(picture.c_str()) : afm::WriteResult();
        found.expect(!pictured, "the PNM save did not fail");
        found.expect(pictured.reason() == std::strerror(EFBIG), "PNM reason: " + pictured.reason());
        vanmoro::Signal1D signal;
        signal.load(big.c_str());
        const afm::WriteResult saved = signal.save(french.c_str());
        found.expect(!saved, "Vanmoro's save did not fail");
        found.expect(saved.reason() == std::strerror(EFBIG), "Vanmoro's reason: " + saved.reason());
        return found.text;
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(readBytes(target), earlier);
    EXPECT_EQ(readBytes(picture), earlier);
    EXPECT_EQ(readBytes(french), earlier);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.000", "enregistre.000", "saved.000", "saved.pnm", "small.000"}));
}

// Cut after it was judged, at each place a reader reads: in the samples, in
// the further images, in the header block itself. Refused as truncated, the
// loaded image kept.
TEST_F(MachineSaysNo, ScanCutBetweenJudgingAndReadingIsRefusedAsTruncated)
{
    const std::string scan = synthScan(64, 32, 2);
    for (const long long keep : {40960LL + 2 * 64 * 32 + 100, 40960LL + 1000, 20000LL}) {
        SCOPED_TRACE(keep);
        const std::string path = dir.file("shrinking.000");
        writeBytes(path, scan);
        afm::AfmInput forOstrel = afm::judgeAfm(afm::InputFile::open(path.c_str()));
        afm::AfmInput forVanmoro = afm::judgeAfm(afm::InputFile::open(path.c_str()));
        ASSERT_EQ(forOstrel.status, afm::ReadStatus::Ok);
        ASSERT_EQ(truncate(path.c_str(), keep), 0);

        ostrel::ImageAFM image(small.c_str());
        image.load("shrinking", forOstrel);
        EXPECT_EQ(image.status(), afm::ReadStatus::Truncated);
        EXPECT_EQ(image.getWidth(), 16);

        vanmoro::Signal1D signal;
        signal.load(small.c_str());
        signal.load(forVanmoro);
        EXPECT_EQ(signal.loadStatus(), afm::ReadStatus::Truncated);
        EXPECT_EQ(signal.getWidth(), 16u);
    }
}

}  // namespace
