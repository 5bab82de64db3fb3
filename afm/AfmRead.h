#pragma once

#include <string>

#include "afm/AfmLayout.h"
#include "afm/AfmScan.h"
#include "afm/InputFile.h"
#include "afm/ReadStatus.h"

namespace afm {

// The part of a file the reader stopped at when it refused it.
enum class AfmPart {
    None,     // nothing refused: the scan is whole
    Layout,   // the opening or the header's layout (judgeAfm's status)
    Storage,  // the memory for the heights, asked for before any byte is read
    Header,   // the header block: its memory, or the file ended (or failed) in it
    Samples,  // the file ended (or failed) among the heights
    Trailer,  // the further images: their memory, or the file ended (or failed) in them
};

// What the one AFM reader of every program gives: the scan when status is
// Ok, else the reason, with scan.layout as the header stated it and no
// storage held.
struct AfmRead {
    ReadStatus status = ReadStatus::CannotOpen;
    AfmPart failedPart = AfmPart::None;
    AfmScan scan;
};

// Judges the header of an opened input (a file or bytes in memory) and reads
// its first image. The data offset starts at initialOffset, what it stays
// when the header states none. A file cut after its judging is refused as
// Truncated, with nothing read past its end; memory that cannot be had as
// OutOfMemory.
AfmRead readAfm(InputFile& input, int initialOffset = 0);

// The same for an input whose header was already judged; its stream (or its
// bytes in memory) is read from the start.
AfmRead readAfm(AfmInput& judged);

// Reads any one image of a file, of 2 or 4 bytes a sample (the batch
// cleaner's reader; the windows read the first image of 2-byte files with
// readAfm): the image named name as findChannel finds it, or the default
// image (defaultChannel) when name is empty. Every image the header states
// is listed in scan.channels even when the read is refused: a name that no
// image has is NoSuchImage, and the list names those there are. The images
// are judged by checkChannel against the input's size.
AfmRead readAfmImage(InputFile& input, const std::string& name);

}  // namespace afm
