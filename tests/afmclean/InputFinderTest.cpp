/*
 * Checks which files a search takes as scans, which it sets aside as other files, and under what
 * relative names. The tests lay out small generated scans in a scratch folder and build a finder
 * from the output folder and a stream that stands in for standard input. They then call find with
 * the inputs a command line would give, and read the lists, or the error text, after it returns.
 * The last test needs no files, as it checks the mapping of path text alone.
 */
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "afmclean/InputFinder.h"
#include "tests/support/TestFiles.h"
#include "tools/SynthScan.h"

using namespace afmclean;

namespace {

// The samples take 32 * 16 * 2 = 1024 bytes, which the size check in the folder test relies on. A
// different seed gives a different surface.
void smallScan(const std::string& path, std::uint32_t seed = 1)
{
    SynthScanOptions options;
    options.width = 32;
    options.height = 16;
    options.seed = seed;
    ASSERT_TRUE(writeSynthScan(path, options));
}

std::vector<std::string> relatives(const InputFinder& finder)
{
    std::vector<std::string> names;
    for (const ScanInput& scan : finder.scans())
        names.push_back(scan.relative);
    return names;
}

}  // namespace

// Scans are told by their header, whatever their name; the rest is counted.
TEST(InputFinder, FolderSearchTellsScansByTheirHeader)
{
    ScratchDir dir;
    mkdir(dir.file("in").c_str(), 0755);
    mkdir(dir.file("in/sub").c_str(), 0755);
    smallScan(dir.file("in/a.000"));
    smallScan(dir.file("in/sub/b.017"), 2);
    smallScan(dir.file("in/notes.txt"), 3);
    writeBytes(dir.file("in/README"), "a session of scans\n");
    writeBytes(dir.file("in/half.000"), "\\Data offset: 4096\r\n\\Valid data len X: 256\r\n");  // no Y line
    writeBytes(dir.file("in/order.000"),
               "\\Valid data len X: 4\r\n\\Valid data len Y: 4\r\n\\Data offset: 64\r\n");  // keys out of order
    ASSERT_EQ(symlink("a.000", dir.file("in/link-to-a").c_str()), 0);

    std::istringstream none;
    InputFinder finder(dir.file("out"), none);
    ASSERT_TRUE(finder.find({dir.file("in")}));
    // The order is by relative path. The link appears in neither list, so a scan reached through
    // it is not taken a second time.
    EXPECT_EQ(relatives(finder), (std::vector<std::string>{"a.000", "notes.txt", "sub/b.017"}));
    EXPECT_EQ(finder.scans()[0].path, dir.file("in/a.000"));
    EXPECT_GT(finder.scans()[0].bytes, 32 * 16 * 2);
    EXPECT_EQ(finder.otherFiles(),
              (std::vector<std::string>{dir.file("in/README"), dir.file("in/half.000"), dir.file("in/order.000")}));
    // A file that is no scan still counts as an input, while the folder searched does not.
    EXPECT_TRUE(finder.isInput(dir.file("in/README")));
    EXPECT_FALSE(finder.isInput(dir.file("in")));
}

// An earlier run's outputs inside the searched folder are not inputs again.
TEST(InputFinder, OutputFolderInsideAnInputIsNotSearched)
{
    ScratchDir dir;
    mkdir(dir.file("in").c_str(), 0755);
    mkdir(dir.file("in/clean").c_str(), 0755);
    smallScan(dir.file("in/a.000"));
    smallScan(dir.file("in/clean/a.000"));
    std::istringstream none;
    InputFinder finder(dir.file("in/clean"), none);
    ASSERT_TRUE(finder.find({dir.file("in")}));
    EXPECT_EQ(relatives(finder), std::vector<std::string>{"a.000"});
}

TEST(InputFinder, AFileReachedTwiceIsTakenOnceWhereFirstReached)
{
    ScratchDir dir;
    mkdir(dir.file("in").c_str(), 0755);
    smallScan(dir.file("in/a.000"));
    // The same file under two spellings. With the argument itself, the folder search and a second
    // "-" on a stream already read to its end, it must still come out once.
    std::istringstream paths(dir.file("in/a.000") + "\n" + dir.file("in/./a.000") + "\n");
    InputFinder finder(dir.file("out"), paths);
    ASSERT_TRUE(finder.find({dir.file("in/a.000"), "-", dir.file("in"), "-"}));
    ASSERT_EQ(finder.scans().size(), 1u);
    EXPECT_EQ(finder.scans()[0].path, dir.file("in/a.000"));
}

TEST(InputFinder, PathsFromStandardInputAndAMissingInput)
{
    ScratchDir dir;
    smallScan(dir.file("a.000"));
    smallScan(dir.file("b.000"), 2);
    // Both kinds of line ending and an empty line are accepted, and the result is sorted although
    // b.000 is named first.
    std::istringstream paths(dir.file("b.000") + "\r\n\n" + dir.file("a.000") + "\n");
    InputFinder finder(dir.file("out"), paths);
    ASSERT_TRUE(finder.find({"-"}));
    EXPECT_EQ(relatives(finder), (std::vector<std::string>{"a.000", "b.000"}));

    std::istringstream missing(dir.file("gone.000") + "\n");
    InputFinder refusing(dir.file("out"), missing);
    EXPECT_FALSE(refusing.find({dir.file("a.000"), "-"}));
    EXPECT_NE(refusing.error().find("gone.000"), std::string::npos);
}

TEST(InputFinder, MirroredPathOfAFileGivenByItself)
{
    // A relative path keeps its folders once "." and ".." are worked out: tip2/.. cancels, which
    // leaves day1/scan.000. A path that is absolute or climbs out of the current folder keeps its
    // file name alone.
    const std::pair<std::string, std::string> cases[] = {
        {"scan.000", "scan.000"},
        {"./day1/scan.000", "day1/scan.000"},
        {"day1//tip2/../scan.000", "day1/scan.000"},
        {"../elsewhere/scan.000", "scan.000"},
        {"/data/day1/scan.000", "scan.000"},
    };
    for (const auto& [path, mirrored] : cases)
        EXPECT_EQ(mirroredPathOfFile(path), mirrored) << path;
}
