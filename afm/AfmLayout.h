#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "afm/InputFile.h"
#include "afm/ReadStatus.h"

namespace afm {

class HeaderLines;

// Where the first image of an AFM file lies, as its header tells.
struct AfmLayout {
    int dataOffset = 0;     // D: offset of the first sample, length of the header block
    int width = 0;          // X: samples per line
    int height = 0;         // Y: lines
    int bytesPerPixel = 0;  // stated between the offset and X lines; 0 when not stated
    bool hasOffset = false;
    bool hasWidth = false;
    bool hasHeight = false;
};

// The three key searches in their order ("\Data offset:", "\Valid data len X:",
// "\Valid data len Y:"), each starting after the previous match. The
// "\Bytes/pixel:" line of the image section, which lies between the offset and
// the X lines, is looked up in that stretch alone so that it does not move the
// three searches. Fields not found keep what the caller put in.
void scanAfmLayout(HeaderLines& lines, AfmLayout& layout);
void scanAfmLayout(FILE* f, AfmLayout& layout);

// Whether a file of fileSize bytes holds width x height samples of
// bytesPerPixel bytes from dataOffset on: sizes positive, X x Y within 32
// bits, the offset inside the file, every sample present. All arithmetic in
// 64 bits; the sample size itself is judged by the caller.
ReadStatus checkImageExtent(long long width, long long height, int bytesPerPixel, long long dataOffset,
                            long long fileSize);

// Decides whether a file of fileSize bytes can hold the image the layout
// describes: sizes positive, X x Y within 32 bits, 2-byte samples, the offset
// inside the file, all of D + 2 X Y present. All arithmetic in 64 bits.
ReadStatus checkAfmLayout(const AfmLayout& layout, long long fileSize);

// An AFM input whose header was scanned and judged once: when status is Ok
// the stream is left open for the reader, which reads the image the layout
// describes from it.
struct AfmInput {
    InputFile input;
    AfmLayout layout;
    ReadStatus status = ReadStatus::CannotOpen;
};

// Scans the header of an opened input (a failed opening keeps its reason)
// and judges it against the input's size. The data offset starts at
// initialOffset, what it stays when the header states none.
AfmInput judgeAfm(InputFile input, int initialOffset = 0);

// Empty when a saved file (opened or in memory) states the image of width x
// height samples at dataOffset that was written into it; else why not: a
// header whose key lines lie past its data offset, among the bytes the
// samples of a saved image overwrite, can give a file that no longer states
// the image it holds. Every AFM writer checks what it wrote with it.
std::string savedFileMismatch(InputFile saved, long long width, long long height, long long dataOffset);

// Why a scan was refused, as every program tells it: the reader's sentence,
// and for a scan that memory cannot hold its size, "there is not enough
// memory for a 16384 x 16384 scan".
std::string refusalReason(ReadStatus status, const AfmLayout& layout);

// Whether bytes of memory can be had now, in one block, taken and given back
// at once: asked before a load gives up what it holds, so that a scan too
// large for the process is refused with the loaded one kept.
bool memoryAvailable(std::uint64_t bytes);

}  // namespace afm
