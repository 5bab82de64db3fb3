#pragma once

#include <string>

#include "afm/AfmLayout.h"
#include "afm/AfmScan.h"
#include "afmclean/ScanRecord.h"

namespace afmclean {

// Why a scan was not read, as a value: the outcome it gives (Refused for
// the file's own faults, Failed for what the system refused, such as memory)
// and the reason in words.
struct ScanProblem {
    Outcome outcome = Outcome::Refused;
    std::string reason;
};

// A scan as read by the one AFM reader: the bytes before the image cleaned
// (the header, and the images before it), its heights and the further
// images, and the digest of the very bytes read.
struct ReadScan {
    afm::AfmScan scan;
    std::string sha256;
};

// The read step of a scan: opens the file once, judges its header, checks
// that the file ends where the images its header states end, and reads
// header, first image and further images from that one opening. Memory is
// what the file's stated images take; nothing else of the file is held.
// Returns an empty problem (reason empty) when read.
// The image read is the one named channel (the first height image when
// channel is empty), of 2 or 4 bytes a sample; a name the file has no image
// of is refused, naming the images it has.
ScanProblem readScan(const std::string& path, const std::string& channel, ReadScan& scan);

// Where the last image an AFM header states ends ("\Data offset:" and the
// "\Data length:" after it, in each image section), read from the header
// lines before the data offset; -1 when the header states no image length.
long long statedImagesEnd(std::FILE* f, long long dataOffset);
// Where the line of the last of the three key lines ends (the position after
// it); -1 when they are not all there.
long long keyLinesEnd(std::FILE* f);

}  // namespace afmclean
