#pragma once

#include <string>
#include <vector>

// The seven real scans (in the shared samples folder when it is there) and
// small made-up files with the header lines a test needs.
struct RealScan {
    const char* file;
    std::vector<std::string> channels;  // the names of its images, in order
    int size;                           // width and height of each
};
const std::vector<RealScan>& realScans();
std::string realScanPath(const RealScan& scan);
// Whether the samples folder is here (tests of the real scans skip when not).
bool realScansHere();
// Why a test of the real scans (read back by the viewer when withViewer)
// cannot run here; empty when it can.
std::string whyRealScansCannotRun(bool withViewer);
// Its bytes; empty when the samples folder is not here.
std::string readRealScan(const RealScan& scan);

// One count of the height image in nanometres, worked out from the header
// text alone (regular expressions, not the library's parser): its Z scale
// value over 2^(8 x bytes a sample), times the sensitivity it names; 0 when
// the header has no such lines.
double nanometresPerCountFromText(const std::string& bytes, int bytesPerPixel = 2);

// The lines of an image section ("\Data offset:" is filled in by fixtureFile).
std::vector<std::string> imageSection(const std::string& name, const std::string& quantity, int width, int height,
                                      int bytesPerPixel);
// A file: a header of 4096 bytes (CR LF lines, the global lines, then each
// image section, "\*File list end", 0x1A, zero bytes), then each image's
// samples back to back (sample k of image n is (7k + n) % 1000 - 500).
std::string fixtureFile(const std::vector<std::string>& globalLines,
                        const std::vector<std::vector<std::string>>& sections);
