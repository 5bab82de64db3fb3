// What afmclean promises, under attack: no user file lost or replaced, no
// half-written output, no success reported that did not happen, every input
// in the record with its outcome and a reason in words. The real program as
// a child process, each case a fault that was once there.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <functional>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunProgram.h"
#include "afm/InputFile.h"
#include "afm/SafeFileWriter.h"
#include "afmclean/OutputLedger.h"
#include "tests/support/TestFiles.h"
#include "tools/SynthScan.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string scanBytes(int width, int height, std::uint32_t seed, int channels = 1)
{
    SynthScanOptions options;
    options.width = width;
    options.height = height;
    options.seed = seed;
    options.channels = channels;
    const std::vector<unsigned char> bytes = makeSynthScan(options);
    return std::string(bytes.begin(), bytes.end());
}

void writeScan(const std::string& path, int width = 32, int height = 32, std::uint32_t seed = 1)
{
    fs::create_directories(fs::path(path).parent_path());
    writeBytes(path, scanBytes(width, height, seed));
}

json readReport(const std::string& outputDir)
{
    return json::parse(readBytes(outputDir + "/report.json"));
}

// Every regular file under folder with its bytes, by relative path; the
// record of the run (report, page, ledger) left out when asked.
std::map<std::string, std::string> contents(const std::string& folder, bool withRecord = true)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const bool record = name == "report.json" || name == "index.html" || name == afmclean::OutputLedger::FILE_NAME;
        if (entry.is_regular_file() && (withRecord || !record))
            files[entry.path().lexically_relative(folder).string()] = readBytes(entry.path().string());
    }
    return files;
}

// The report's entry for an input path.
json entryOf(const json& report, const std::string& path)
{
    for (const json& scan : report["scans"])
        if (scan["path"] == path)
            return scan;
    return json();
}

std::string reasonOf(const json& entry)
{
    return entry.contains("reason") ? entry["reason"].get<std::string>() : std::string();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs as nobody when the test runs as root, so that permissions hold.
void becomeUnprivileged()
{
    if (geteuid() == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(126);
    }
}

class Promises : public ::testing::Test {
protected:
    ScratchDir dir;
    const std::string in = dir.file("in");
    const std::string out = dir.file("out");
};

}  // namespace

// Outputs never replace a file afmclean did not write: not with OUTDIR
// inside an input folder (whose own scans are then not inputs), not with
// --force; nothing at all is written then. A scan named like the run's own
// record is refused instead of being replaced by it.
TEST_F(Promises, NoFileAfmcleanDidNotWriteIsReplaced)
{
    writeScan(in + "/a.000", 32, 32, 1);
    writeScan(in + "/sub/a.000", 32, 32, 2);  // an unrelated original scan where a.000's output would go
    const std::map<std::string, std::string> before = contents(in);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--force", in, "-o", in + "/sub"}, std::vector<std::string>{in, "-o", in + "/sub"}}) {
        const ProgramResult run = runProgram(words);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(contains(run.err, in + "/sub/a.000 is there and afmclean did not write it")) << run.err;
        EXPECT_EQ(contents(in), before);
    }

    fs::remove_all(in);
    writeScan(in + "/report.json", 32, 32, 3);
    writeScan(in + "/index.html", 32, 32, 4);
    writeScan(in + "/b.000", 32, 32, 5);
    const ProgramResult run = runProgram({in, "-o", out, "-q"});
    EXPECT_EQ(run.status, 1) << run.err;
    const json report = readReport(out);  // the run's record, not a cleaned scan
    for (const char* name : {"report.json", "index.html"}) {
        const json entry = entryOf(report, in + "/" + name);
        EXPECT_EQ(entry["outcome"], "refused") << name;
        EXPECT_TRUE(contains(reasonOf(entry), "the run's own record")) << reasonOf(entry);
        EXPECT_TRUE(entry["outputs"].empty());
    }
    EXPECT_EQ(entryOf(report, in + "/b.000")["outcome"], "cleaned");
    EXPECT_FALSE(fs::exists(out + "/report.json.png"));
}

// Scans whose cleaned file would not be what they claim, and settings that
// would turn every scan into something else, are refused with the reason;
// nothing is reported cleaned that was not.
TEST_F(Promises, OutcomesAreTrue)
{
    fs::create_directories(in);
    const std::string whole = scanBytes(32, 32, 7);
    // Offsets inside the header text (its key lines run to byte 5334): the
    // samples would overwrite its lines.
    for (const char* offset : {"00000", "00100", "04096"}) {
        std::string bytes = whole;
        const std::size_t at = bytes.find("\\Data offset: 40960");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at + 14, 5, offset);
        writeBytes(in + "/offset-" + offset + ".000", bytes);
    }
    // Line endings converted by a text transfer: LF -> CR LF everywhere.
    std::string converted;
    for (char c : scanBytes(32, 32, 8))
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeBytes(in + "/converted.000", converted);
    writeScan(in + "/good.000", 32, 32, 9);

    ProgramResult run = runProgram({in, "-o", out, "-q"});
    EXPECT_EQ(run.status, 1) << run.err;
    json report = readReport(out);
    for (const char* offset : {"00000", "00100", "04096"}) {
        const std::string name = std::string("offset-") + offset + ".000";
        const json entry = entryOf(report, in + "/" + name);
        EXPECT_EQ(entry["outcome"], "refused") << name;
        EXPECT_TRUE(contains(reasonOf(entry), "lies inside its header text")) << reasonOf(entry);
        EXPECT_TRUE(entry["outputs"].empty());
        EXPECT_FALSE(fs::exists(out + "/" + name));
    }
    const json converted0 = entryOf(report, in + "/converted.000");
    EXPECT_EQ(converted0["outcome"], "refused");
    EXPECT_TRUE(contains(reasonOf(converted0), "line endings")) << reasonOf(converted0);
    EXPECT_EQ(entryOf(report, in + "/good.000")["outcome"], "cleaned");
    // Refused scans are tried again, not taken as done.
    run = runProgram({in, "-o", out, "-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readReport(out)["summary"]["refused"], 4);

    // Band widths that do not fit: usage errors before anything is written.
    fs::remove_all(in);
    fs::remove_all(out);
    writeScan(in + "/a.000", 32, 32, 1);  // 1024 samples: widths 1 .. 512
    for (const std::vector<std::string>& words : {std::vector<std::string>{"--low-cut", "-5"},
                                                  {"--low-cut", "99999999"},
                                                  {"--low-cut", "513"},
                                                  {"--high-cut", "0.5"},
                                                  {"--low-cut", "nan"},
                                                  {"--high-cut", "inf"},
                                                  {"--correction", "--tolerance", "nan"}}) {
        std::vector<std::string> all = words;
        all.insert(all.end(), {in, "-o", out, "-q"});
        run = runProgram(all);
        EXPECT_EQ(run.status, 2) << words[0] << " " << words[1] << ": " << run.err;
        EXPECT_FALSE(run.err.empty());
        EXPECT_FALSE(fs::exists(out)) << words[1];
    }
    ASSERT_EQ(runProgram({"--low-cut", "512", in, "-o", out, "-q"}).status, 0);

    // A correction that removes nothing says so, and why.
    fs::remove_all(out);
    std::string ramp = scanBytes(64, 32, 3);
    for (int k = 0; k < 64 * 32; ++k) {  // every height once: no level reaches a count of 32
        const auto h = static_cast<std::uint16_t>(k * 3 - 3000);
        ramp[40960 + 2 * k] = static_cast<char>(h & 0xFF);
        ramp[40960 + 2 * k + 1] = static_cast<char>(h >> 8);
    }
    writeBytes(in + "/a.000", ramp);
    run = runProgram({"--correction", in, "-o", out});
    EXPECT_EQ(run.status, 0) << run.err;
    const json flat = readReport(out)["scans"][0];
    EXPECT_EQ(flat["outcome"], "unchanged");
    EXPECT_TRUE(contains(reasonOf(flat), "no height level is held by 32 samples")) << reasonOf(flat);
    EXPECT_EQ(readBytes(out + "/a.000"), ramp);
    EXPECT_TRUE(contains(run.err, "0 cleaned, 1 unchanged")) << run.err;
}

// Every input named or found is in the report with its outcome; a folder
// that cannot be read fails with its own name and reason while the batch
// goes on. Names are kept exact and shown safely.
TEST_F(Promises, EveryInputIsInTheRecord)
{
    writeScan(in + "/good.000", 32, 32, 1);
    ASSERT_EQ(symlink("nowhere.000", (in + "/dangling.000").c_str()), 0);
    ASSERT_EQ(symlink("loop-b", (in + "/loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (in + "/loop-b").c_str()), 0);
    ASSERT_EQ(link((in + "/good.000").c_str(), (in + "/second-name.000").c_str()), 0);
    writeScan(in + "/bad\xff.000", 32, 32, 2);
    writeScan(in + "/bad\xfe.000", 32, 32, 3);
    writeScan(in + "/new\nline.000", 32, 32, 4);
    writeScan(in + "/" + std::string(250, 'n'), 32, 32, 5);
    writeScan(in + "/" + std::string(253, 'm'), 32, 32, 5);
    std::string crOnly = scanBytes(32, 32, 6);
    std::replace(crOnly.begin(), crOnly.begin() + 40960, '\n', '\r');
    writeBytes(in + "/cr-only.000", crOnly);
    // Deeper than PATH_MAX: made a step at a time from inside.
    int fd = open(in.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string step(200, 'd');
    for (int k = 0; k < 22; ++k) {
        ASSERT_EQ(mkdirat(fd, step.c_str(), 0755), 0);
        const int below = openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = below;
    }
    const std::string deep = scanBytes(32, 32, 7);
    const int deepFile = openat(fd, "deep.000", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(deepFile, deep.data(), deep.size()), static_cast<ssize_t>(deep.size()));
    close(deepFile);
    close(fd);

    const ProgramResult run = runProgram({in, "-o", out, "-j", "3"});
    EXPECT_EQ(run.status, 1) << run.err;
    const json report = readReport(out);
    const struct {
        std::string path;
        std::string outcome;
        std::string reason;
    } cases[] = {
        {in + "/good.000", "cleaned", ""},
        {in + "/second-name.000", "duplicate", "the same file as " + in + "/good.000"},
        {in + "/dangling.000", "failed", "broken link"},
        {in + "/loop-a", "failed", "loop of links"},
        {in + "/new\nline.000", "cleaned", ""},
        {in + "/" + std::string(250, 'n'), "cleaned", ""},
        {in + "/" + std::string(253, 'm'), "refused", "257 bytes, longer than the 255"},  // its preview's name
        {in + "/cr-only.000", "refused", "carriage return alone"},
    };
    for (const auto& c : cases) {
        const json entry = entryOf(report, c.path);
        ASSERT_FALSE(entry.is_null()) << c.path.substr(0, 80);
        EXPECT_EQ(entry["outcome"], c.outcome) << c.path.substr(0, 80);
        EXPECT_TRUE(contains(reasonOf(entry), c.reason)) << c.path.substr(0, 80) << ": " << reasonOf(entry);
    }
    EXPECT_TRUE(fs::exists(out + "/" + std::string(250, 'n') + ".png"));
    EXPECT_FALSE(fs::exists(out + "/" + std::string(253, 'm')));
    // The deep folder is named by the first path it cannot go below.
    bool deepNamed = false;
    for (const json& scan : report["scans"])
        deepNamed = deepNamed || (contains(scan["path"], step + "/" + step) && scan["outcome"] == "failed");
    EXPECT_TRUE(deepNamed);

    // Names that are not UTF-8 stay apart, exactly, and control characters
    // reach the terminal escaped.
    std::set<std::string> exact;
    for (const json& scan : report["scans"])
        if (scan.contains("path_hex"))
            exact.insert(scan["path_hex"].get<std::string>());
    EXPECT_EQ(exact.size(), 2u);
    EXPECT_TRUE(fs::exists(out + "/bad\xff.000"));
    EXPECT_TRUE(fs::exists(out + "/bad\xfe.000"));
    EXPECT_TRUE(contains(run.err, "new\\x0Aline.000")) << run.err;
    EXPECT_FALSE(contains(run.err, "new\nline"));
    EXPECT_FALSE(contains(run.err, "\xff"));

    // Clean up below PATH_MAX the way it was made.
    std::function<void(int)> removeBelow = [&](int folder) {
        const int below = openat(folder, step.c_str(), O_RDONLY | O_DIRECTORY);
        if (below < 0)
            return;
        removeBelow(below);
        unlinkat(below, "deep.000", 0);
        close(below);
        unlinkat(folder, step.c_str(), AT_REMOVEDIR);
    };
    const int top = open(in.c_str(), O_RDONLY | O_DIRECTORY);
    removeBelow(top);
    close(top);
}

// Permissions, as a user they apply to: a folder that cannot be searched or
// read, a file that cannot be read, an OUTDIR that cannot be written. Each
// names itself with the system's reason; the batch goes on.
TEST_F(Promises, WhatCannotBeReadOrWrittenSaysSo)
{
    writeScan(in + "/good.000", 32, 32, 1);
    writeScan(in + "/no-search/a.000", 32, 32, 2);
    writeScan(in + "/no-read/b.000", 32, 32, 3);
    writeScan(in + "/locked.000", 32, 32, 4);
    chmod(dir.path.c_str(), 0755);
    chmod((in + "/no-search").c_str(), 0644);
    chmod((in + "/no-read").c_str(), 0311);
    chmod((in + "/locked.000").c_str(), 0);
    fs::create_directories(out);
    chmod(out.c_str(), 0777);
    ProgramResult run = runProgram({in, "-o", out, "-q"}, "", becomeUnprivileged);
    chmod((in + "/no-search").c_str(), 0755);
    chmod((in + "/no-read").c_str(), 0755);
    if (run.status == 126)
        GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(run.status, 1) << run.err;
    const json report = readReport(out);
    EXPECT_EQ(entryOf(report, in + "/good.000")["outcome"], "cleaned");
    const json noSearch = entryOf(report, in + "/no-search/a.000");
    EXPECT_EQ(noSearch["outcome"], "failed");
    EXPECT_TRUE(contains(reasonOf(noSearch), "Permission denied")) << noSearch;
    const json noRead = entryOf(report, in + "/no-read");
    EXPECT_EQ(noRead["outcome"], "failed");
    EXPECT_TRUE(contains(reasonOf(noRead), "the folder cannot be read: Permission denied")) << noRead;
    const json locked = entryOf(report, in + "/locked.000");
    EXPECT_EQ(locked["outcome"], "failed");
    EXPECT_TRUE(contains(reasonOf(locked), "cannot be opened: Permission denied")) << locked;

    // A lone unreadable file is not "no scan found".
    const std::string second = dir.file("out2");
    fs::create_directories(second);
    chmod(second.c_str(), 0777);
    run = runProgram({in + "/locked.000", "-o", second, "-q"}, "", becomeUnprivileged);
    chmod((in + "/locked.000").c_str(), 0644);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(readReport(second)["scans"][0]["outcome"], "failed");

    // An OUTDIR that cannot take files is found before anything is cleaned.
    const std::string readOnly = dir.file("read-only");
    fs::create_directories(readOnly);
    chmod(readOnly.c_str(), 0555);
    run = runProgram({in + "/good.000", "-o", readOnly}, "", becomeUnprivileged);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "OUTDIR cannot take files")) << run.err;
    EXPECT_TRUE(contains(run.err, "Permission denied")) << run.err;
    EXPECT_FALSE(contains(run.err, "cleaned"));
}

// New files and folders get what the umask allows, whatever the number of
// workers: nothing world-writable under umask 077.
TEST_F(Promises, OutputsKeepTheUmaskWithManyWorkers)
{
    for (int k = 0; k < 24; ++k)
        writeScan(in + "/day" + std::to_string(k % 4) + "/s" + std::to_string(k) + ".000", 32, 32, k + 1);
    const ProgramResult run = runProgram({in, "-o", out, "-q", "-j", "8", "--pgm"}, "", [] { umask(077); });
    ASSERT_EQ(run.status, 0) << run.err;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        struct stat info;
        ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 077, 0u) << entry.path() << " " << std::oct << (info.st_mode & 0777);
        ++files;
    }
    EXPECT_EQ(files, 24 * 3 + 4 + 3);
}

// Limits a batch scheduler sets: a file-size limit fails the scans whose
// outputs do not fit, with the reason, and leaves no temporary file; an
// address-space limit fails the scan too large for it and cleans the others.
TEST_F(Promises, ResourceLimitsFailScansWithTheirReason)
{
    writeScan(in + "/small.000", 32, 32, 1);
    writeScan(in + "/large.000", 256, 256, 2);
    ProgramResult run = runProgram({in, "-o", out, "-q", "-j", "2"}, "", [] {
        const rlimit limit{60000, 60000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.status, 1) << run.err;
    json report = readReport(out);
    EXPECT_EQ(entryOf(report, in + "/small.000")["outcome"], "cleaned");
    const json large = entryOf(report, in + "/large.000");
    EXPECT_EQ(large["outcome"], "failed");
    EXPECT_TRUE(contains(reasonOf(large), "File too large")) << large;
    for (const auto& [name, bytes] : contents(out))
        EXPECT_FALSE(afm::SafeFileWriter::isTemporaryName(fs::path(name).filename().string())) << name;

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // A 4096 x 4096 scan needs more than 400 MB of address space to clean (between 520 and 600 MB at -j 2).
    fs::remove_all(out);
    writeScan(in + "/large.000", 4096, 4096, 2);
    run = runProgram({in, "-o", out, "-q", "-j", "2"}, "", [] {
        const rlimit limit{400u << 20, 400u << 20};
        setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(run.status, 1) << run.err;
    report = readReport(out);
    EXPECT_EQ(entryOf(report, in + "/small.000")["outcome"], "cleaned");
    const json huge = entryOf(report, in + "/large.000");
    EXPECT_EQ(huge["outcome"], "failed");
    EXPECT_TRUE(contains(reasonOf(huge), "not enough memory for a 4096 x 4096 scan")) << huge;

    // A small scan with a tail of gigabytes is judged by its header, not read whole.
    fs::remove_all(out);
    fs::remove(in + "/large.000");
    writeScan(in + "/tail.000", 256, 256, 3);
    ASSERT_EQ(truncate((in + "/tail.000").c_str(), 3LL << 30), 0);  // sparse: no disk taken
    run = runProgram({in, "-o", out, "-q"}, "", [] {
        const rlimit limit{400u << 20, 400u << 20};
        setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(run.status, 1) << run.err;
    const json tail = entryOf(readReport(out), in + "/tail.000");
    EXPECT_EQ(tail["outcome"], "refused");
    EXPECT_TRUE(contains(reasonOf(tail), "longer than the images its header states")) << tail;
#endif
}

// A re-run counts an output as done only if afmclean made it from the same
// bytes with the same settings: other settings or a changed scan without
// --force is an error with nothing written; with --force it is cleaned
// again, and the report says what each output was made with.
TEST_F(Promises, ARunAgainKeepsOnlyWhatWasMadeWithTheSameSettings)
{
    writeScan(in + "/a.000", 64, 32, 1);
    writeScan(in + "/b.000", 64, 32, 2);
    ASSERT_EQ(runProgram({"--auto", in, "-o", out, "-q"}).status, 0);
    const json first = readReport(out);
    const std::map<std::string, std::string> before = contents(out);

    ProgramResult run = runProgram({"--destripe", in, "-o", out, "-q"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "with other settings")) << run.err;
    EXPECT_TRUE(contains(run.err, "--force")) << run.err;
    EXPECT_EQ(contents(out), before);
    run = runProgram({"--auto=20", in, "-o", out, "-q"});
    EXPECT_EQ(run.status, 2) << "another tolerance is another setting";

    writeScan(in + "/b.000", 64, 32, 3);  // the scan was acquired again
    run = runProgram({"--auto", in, "-o", out, "-q"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "from other bytes of " + in + "/b.000")) << run.err;
    EXPECT_EQ(contents(out), before);

    run = runProgram({"--destripe", "--force", in, "-o", out, "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json destriped = readReport(out);
    EXPECT_EQ(destriped["summary"]["cleaned"], 2);
    EXPECT_TRUE(destriped["scans"][0]["numbers"].contains("rows_aligned"));
    // Kept scans carry the numbers they were made with.
    run = runProgram({"--destripe", in, "-o", out, "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json kept = readReport(out);
    EXPECT_EQ(kept["summary"]["skipped"], 2);
    EXPECT_EQ(kept["scans"][0]["numbers"], destriped["scans"][0]["numbers"]);
    EXPECT_EQ(kept["scans"][1]["held_at_ends"], destriped["scans"][1]["held_at_ends"]);
    EXPECT_NE(first["scans"][0]["numbers"], kept["scans"][0]["numbers"]);
}

// Killed (SIGKILL, no chance to tidy) at random moments, then run again:
// the folder ends byte for byte as a run that was never stopped, no
// temporary file is left, and none is taken for a scan. Two runs into the
// same OUTDIR at once end the same way.
TEST_F(Promises, KilledOrRacedRunsEndAsACleanRun)
{
    for (int k = 0; k < 30; ++k)
        writeScan(in + "/s" + std::to_string(k) + ".000", 64, 64, k + 1);
    const std::string clean = dir.file("clean");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runProgram({in, "-o", clean, "-q", "-j", "2"}).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::map<std::string, std::string> expected = contents(clean, false);
    ASSERT_EQ(expected.size(), 60u);

    std::mt19937 random(21);
    for (int round = 0; round < 6; ++round) {
        const std::string folder = dir.file("killed-" + std::to_string(round));
        const auto delay = std::chrono::microseconds(random() % (whole.count() + 1));
        SCOPED_TRACE("round " + std::to_string(round) + ": SIGKILL after " + std::to_string(delay.count()) + " us");
        {
            RunningProgram program({in, "-o", folder, "-q", "-j", "2"}, "");
            std::this_thread::sleep_for(delay);
            program.signal(SIGKILL);
            program.wait();
        }
        // A leftover of the killed run beside the outputs, and one the
        // search must not take for a scan if that folder becomes an input.
        const ProgramResult again = runProgram({in, "-o", folder, "-q", "-j", "2"});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(contents(folder, false), expected);
        const json report = readReport(folder);
        EXPECT_EQ(report["summary"]["cleaned"].get<int>() + report["summary"]["skipped"].get<int>(), 30);
    }

    // A stale temporary file is removed; one a live writer holds is not.
    const std::string folder = dir.file("killed-0");
    writeBytes(folder + "/.afmtmp-abcdefghij", "left by a killed run");
    writeBytes(folder + "/.afmtmp-klmnopqrst", "being written");
    const int held = open((folder + "/.afmtmp-klmnopqrst").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_EQ(runProgram({in, "-o", folder, "-q"}).status, 0);
    EXPECT_FALSE(fs::exists(folder + "/.afmtmp-abcdefghij"));
    EXPECT_TRUE(fs::exists(folder + "/.afmtmp-klmnopqrst"));
    close(held);
    ProgramResult asInput = runProgram({folder, "-o", dir.file("again"), "-q"});
    EXPECT_EQ(asInput.status, 0) << asInput.err;
    EXPECT_EQ(readReport(dir.file("again"))["summary"]["scans"], 30);
    // Its previews, report, page and ledger.
    EXPECT_EQ(readReport(dir.file("again"))["summary"]["other_files"], 33);

    // Two writers at once.
    const std::string shared = dir.file("shared");
    {
        RunningProgram one({in, "-o", shared, "-j", "2"}, "");
        RunningProgram two({in, "-o", shared, "-j", "2"}, "");
        const ProgramResult first = one.wait(), second = two.wait();
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(second.status, 0) << second.err;
    }
    EXPECT_EQ(contents(shared, false), expected);
    ASSERT_EQ(runProgram({in, "-o", shared, "-q"}).status, 0);
    EXPECT_EQ(readReport(shared)["summary"]["skipped"], 30);
}

// Two folders with the same file names keep their folder names under
// OUTDIR; the run ends with one summary line; the report counts the heights
// held at the 16-bit ends.
TEST_F(Promises, FoldersOfTheSameNamesStayApart)
{
    writeScan(dir.file("dayA/s.000"), 32, 32, 1);
    writeScan(dir.file("dayB/s.000"), 32, 32, 2);
    const ProgramResult run = runProgram({dir.file("dayA"), dir.file("dayB") + "/", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(out + "/dayA/s.000"));
    EXPECT_TRUE(fs::exists(out + "/dayB/s.000.png"));
    EXPECT_NE(readBytes(out + "/dayA/s.000"), readBytes(out + "/dayB/s.000"));
    EXPECT_TRUE(contains(run.err, "afmclean: 2 cleaned, 0 unchanged, 0 kept from an earlier run, 0 refused, 0 failed; "
                                  "the record is in " +
                                      out + "/report.json\n"))
        << run.err;
    const json report = readReport(out);
    for (const json& scan : report["scans"])
        EXPECT_TRUE(scan["held_at_ends"].is_number_integer()) << scan;
}

// A FIFO where a scan was expected does not make the open wait for a writer.
TEST(PromisesOpen, AFifoIsRefusedWithoutWaiting)
{
    ScratchDir dir;
    const std::string fifo = dir.file("scan.000");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const afm::InputFile input = afm::InputFile::open(fifo.c_str());
    EXPECT_EQ(input.status(), afm::ReadStatus::NotAFile);
    writeScan(dir.file("in/a.000"));
    ASSERT_EQ(mkfifo(dir.file("in/b.000").c_str(), 0644), 0);
    const ProgramResult run = runProgram({dir.file("in"), "-o", dir.file("out"), "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// A folder cleaned again and again (--force, other settings and back) keeps
// a ledger of one line for each scan's outputs as they are, not one for
// every run; a run refused at its plan leaves the ledger as it was.
TEST_F(Promises, CleaningAgainDoesNotGrowTheLedger)
{
    writeScan(in + "/a.000", 32, 32, 1);
    writeScan(in + "/b.000", 32, 32, 2);
    const std::string ledger = out + "/" + afmclean::OutputLedger::FILE_NAME;
    auto lines = [&] {
        const std::string text = readBytes(ledger);
        return std::count(text.begin(), text.end(), '\n');
    };
    ASSERT_EQ(runProgram({"--destripe", in, "-o", out, "-q"}).status, 0);
    const std::map<std::string, std::string> once = contents(out, false);
    for (const char* method : {"--destripe", "--auto", "--destripe"}) {
        const ProgramResult run = runProgram({method, "--force", in, "-o", out, "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(contents(out, false), once);
    const std::string before = readBytes(ledger);
    EXPECT_EQ(runProgram({"--auto", in, "-o", out, "-q"}).status, 2) << "other settings, without --force";
    EXPECT_EQ(readBytes(ledger), before);
    // The next run that goes ahead drops the lines of the runs before the
    // last; the outputs' lines of the --auto run stay: their digests are
    // other ones.
    ASSERT_EQ(runProgram({"--destripe", in, "-o", out, "-q"}).status, 0);
    EXPECT_EQ(lines(), 4);
    ASSERT_EQ(runProgram({"--destripe", in, "-o", out, "-q"}).status, 0);
    EXPECT_EQ(readBytes(out + "/a.000"), once.at("a.000"));
    EXPECT_EQ(readReport(out)["summary"]["skipped"], 2);
}

// A full disk that cuts one scan's line and then takes none of the next
// leaves the file ending inside a line: the line written once there is
// room again starts on a line of its own, so that the scan it records is
// known to the next run (it was joined to the cut line, which parses as
// nothing, and that run took the scan's outputs for files it did not write).
TEST(PromisesLedger, ALineCutByAFullDiskJoinsNoLaterLine)
{
    ScratchDir dir;
    const std::string out = dir.file("out");
    fs::create_directories(out);
    const std::string digest(64, 'a');
    auto recordOf = [&](const std::string& name) {
        afmclean::ScanRecord record;
        record.input.path = "in/" + name;
        record.sha256 = digest;
        afmclean::OutputRecord output;
        output.path = name;
        output.sha256 = digest;
        record.outputs.push_back(output);
        return record;
    };
    const nlohmann::ordered_json settings = {{"method", "destripe"}};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // the file-size limit stands for the full disk, in a process of its own
        std::signal(SIGXFSZ, SIG_IGN);
        afmclean::OutputLedger ledger(out);
        std::string reason;
        if (!ledger.open(&reason) || !ledger.append(recordOf("first"), settings, &reason))
            _exit(2);
        struct stat info;
        stat((out + "/" + afmclean::OutputLedger::FILE_NAME).c_str(), &info);
        const rlimit full{static_cast<rlim_t>(info.st_size) + 40, RLIM_INFINITY}, room{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &full);
        const bool cut = ledger.append(recordOf("cut"), settings, &reason);       // 40 bytes of it
        const bool nothing = ledger.append(recordOf("none"), settings, &reason);  // none of it
        setrlimit(RLIMIT_FSIZE, &room);
        const bool after = ledger.append(recordOf("after"), settings, &reason);
        _exit(!cut && !nothing && after ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    afmclean::OutputLedger ledger(out);
    std::string reason;
    ASSERT_TRUE(ledger.load(&reason)) << reason;
    EXPECT_NE(ledger.find("first", digest), nullptr);
    EXPECT_EQ(ledger.find("cut", digest), nullptr);
    EXPECT_EQ(ledger.find("none", digest), nullptr);
    EXPECT_NE(ledger.find("after", digest), nullptr);
}
