// The texts of the information field and their limit of 255 characters.
#include <string>

#include <gtest/gtest.h>

#include "ostrel/app/InfoText.h"

using namespace ostrel;

namespace {

// The leading and trailing line feeds both belong to the detection line, so two appended in a row
// leave an empty line between them.
const std::string LINE_7 = "\nDetected noise bandwidth : LO=7 HI=65529\n";

TEST(OstrelInfoText, DescriptionKeepsItsTrailingSpace)
{
    EXPECT_EQ(describeLoadedImage(512, 256, "../data/img_afm/scan1"), "Image: [ 512 x 256 ] (../data/img_afm/scan1) ");
}

TEST(OstrelInfoText, DescriptionOfALongPathIsCut)
{
    // "Image: [ 16 x 16 ] (" takes 20 characters, which leaves room for 235 of the 300; the
    // closing parenthesis and space are cut off.
    const std::string path(300, 'p');
    const std::string text = describeLoadedImage(16, 16, path.c_str());
    EXPECT_EQ(text, ("Image: [ 16 x 16 ] (" + path).substr(0, 255));
}

TEST(OstrelInfoText, DetectionLinesAreAppended)
{
    const std::string description = "Image: [ 256 x 256 ] (a) ";
    const std::string once = appendDetection(description, 7, 65529);
    EXPECT_EQ(once, description + LINE_7);
    EXPECT_EQ(appendDetection(once, 7, 65529), description + LINE_7 + LINE_7);
}

// Too long: the oldest detection lines go first, the description stays.
TEST(OstrelInfoText, OldestDetectionsAreDroppedToStayWithinTheLimit)
{
    const std::string description = "Image: [ 256 x 256 ] (" + std::string(100, 'd') + ") ";
    std::string text = description;
    for (unsigned lo = 1; lo <= 10; ++lo) {
        text = appendDetection(text, lo, 65536 - lo);
        ASSERT_LE(text.size(), 255u) << lo;
        ASSERT_EQ(text.substr(0, description.size()), description) << lo;
    }
    const std::string newest = "\nDetected noise bandwidth : LO=10 HI=65526\n";
    EXPECT_EQ(text.substr(text.size() - newest.size()), newest);
    // The space after the 1 matters: without it the search would also match LO=10, which is still
    // there.
    EXPECT_EQ(text.find("LO=1 "), std::string::npos);
    // Only whole lines were dropped: what follows the description is a run of whole lines.
    std::string rest = text.substr(description.size());
    // Lines are taken off the end, newest first; a leftover piece of a line would fail the size or
    // the text check. The size is asserted before the subtraction, which would otherwise wrap
    // around.
    for (unsigned lo = 10; lo >= 1 && !rest.empty(); --lo) {
        const std::string line = "\nDetected noise bandwidth : LO=" + std::to_string(lo) + " HI=" + std::to_string(65536 - lo) + "\n";
        ASSERT_GE(rest.size(), line.size());
        EXPECT_EQ(rest.substr(rest.size() - line.size()), line);
        rest.resize(rest.size() - line.size());
    }
}

TEST(OstrelInfoText, ADescriptionNearTheLimitLeavesTheNewLineCut)
{
    // 20 characters and 240 more already pass 255, so the description itself comes back cut and no
    // character of the new line fits.
    const std::string description = describeLoadedImage(16, 16, std::string(240, 'p').c_str());
    const std::string text = appendDetection(description, 3, 253);
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text, (description + "\nDetected noise bandwidth : LO=3 HI=253\n").substr(0, 255));
}

}  // namespace

// A note goes on a line of its own after the text; when it does not fit,
// the oldest lines after the description make room for it.
TEST(OstrelInfoText, NotesGoOnTheirOwnLineAndTheNewestStays)
{
    const std::string note = "Clipped 5 heights to the 16-bit range";
    const std::string description = describeLoadedImage(256, 256, "scan.000");
    EXPECT_EQ(appendNote(description, note), description + "\n" + note + "\n");
    const std::string detected = appendDetection(description, 3, 253);
    // The detection line already ends in a line feed, so the note adds none in front, unlike
    // directly after the description.
    EXPECT_EQ(appendNote(detected, note), detected + note + "\n");

    std::string text = "Image: [ 256 x 256 ] (" + std::string(100, 'd') + ") ";
    const std::string start = text;
    for (unsigned lo = 1; lo <= 3; ++lo)
        text = appendDetection(text, lo, 65536 - lo);
    // Description and three lines make 250 characters; the note with its line feed needs 61.
    // Dropping LO=1 still leaves 269, so LO=2 goes too and 227 remain.
    const std::string full = appendNote(text, std::string(60, 'n'));
    EXPECT_LE(full.size(), 255u);
    EXPECT_EQ(full.substr(0, start.size() + 1), start + "\n");
    EXPECT_EQ(full.substr(full.size() - 61), std::string(60, 'n') + "\n");
    EXPECT_EQ(full.find("LO=1 "), std::string::npos);
    EXPECT_NE(full.find("LO=3 "), std::string::npos);
}
