/*
 * Finds where the first image of a file lies and judges whether the input can hold it. judgeAfm
 * leads through it: scanAfmLayout fills the layout, checkAfmLayout tests it and leaves the
 * arithmetic to checkImageExtent, and the input moves into the result beside the verdict.
 * savedFileMismatch sends written files down the same path, so writers are held to the reader's
 * rules.
 */
#include "afm/AfmLayout.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "afm/AfmHeader.h"
#include "afm/HeaderLines.h"

namespace afm {

static const char OFFSET_KEY[] = "\\Data offset:";
static const char WIDTH_KEY[] = "\\Valid data len X:";
static const char HEIGHT_KEY[] = "\\Valid data len Y:";
static const char BYTES_KEY[] = "\\Bytes/pixel:";

// The search for the X line, which also notes the first "\Bytes/pixel:" line
// with a number on the way: the stretch between the offset and the X lines.
// The sample size is kept only when the X line is found.
static bool scanWidthAndSampleSize(HeaderLines& lines, AfmLayout& layout)
{
    char line[AFM_LINE_SIZE];
    const std::size_t widthLength = std::strlen(WIDTH_KEY);
    const std::size_t bytesLength = std::strlen(BYTES_KEY);
    bool bytesFound = false;
    int bytes = 0;
    while (lines.next(line, AFM_LINE_SIZE) >= 0) {
        if (beginsWithKey(line, WIDTH_KEY, widthLength)) {
            scanInt(line + widthLength, &layout.width);
            if (bytesFound)
                layout.bytesPerPixel = bytes;
            return true;
        }
        // A line without a number leaves bytesFound false, so a later one can still count. After a
        // 2, a following line with 4 is ignored.
        if (!bytesFound && beginsWithKey(line, BYTES_KEY, bytesLength))
            bytesFound = scanInt(line + bytesLength, &bytes) != nullptr;
    }
    return false;
}

void scanAfmLayout(HeaderLines& lines, AfmLayout& layout)
{
    // The order matters, as all three share one position. A key that is missing uses up the
    // remaining lines, so the searches after it find nothing.
    layout.hasOffset = readIntAfterKey(lines, OFFSET_KEY, &layout.dataOffset);
    layout.hasWidth = scanWidthAndSampleSize(lines, layout);
    layout.hasHeight = readIntAfterKey(lines, HEIGHT_KEY, &layout.height);
}

void scanAfmLayout(FILE* f, AfmLayout& layout)
{
    HeaderLines lines(f);
    scanAfmLayout(lines, layout);
}

ReadStatus checkImageExtent(long long width, long long height, int bytesPerPixel, long long dataOffset,
                            long long fileSize)
{
    if (width <= 0 || height <= 0)
        return ReadStatus::BadSize;
    // The factors are widened before they are multiplied. 65536 x 65535 still passes the limit
    // below, 65536 x 65536 is one sample too many.
    const long long samples = width * height;
    if (samples > static_cast<long long>(UINT32_MAX))
        return ReadStatus::TooLarge;
    if (dataOffset < 0 || dataOffset > fileSize)
        return ReadStatus::BadOffset;
    // 512 x 512 samples of 2 bytes at offset 8192 need a file of at least 532480 bytes. An offset
    // equal to the file size gets past the test above and ends here, since at least one sample has
    // to follow.
    if (dataOffset + bytesPerPixel * samples > fileSize)
        return ReadStatus::Truncated;
    return ReadStatus::Ok;
}

ReadStatus checkAfmLayout(const AfmLayout& layout, long long fileSize)
{
    if (!layout.hasWidth)
        return ReadStatus::NoWidth;
    if (!layout.hasHeight)
        return ReadStatus::NoHeight;
    if (layout.width <= 0 || layout.height <= 0)
        return ReadStatus::BadSize;
    // 0 stands for a header that states no sample size; it is read as 2 bytes.
    if (layout.bytesPerPixel != 0 && layout.bytesPerPixel != 2)
        return ReadStatus::UnsupportedSampleSize;
    return checkImageExtent(layout.width, layout.height, 2, layout.dataOffset, fileSize);
}

AfmInput judgeAfm(InputFile input, int initialOffset)
{
    AfmInput judged;
    // Set before the scan, which leaves a field alone when it finds no number for it.
    judged.layout.dataOffset = initialOffset;
    judged.status = input.status();
    if (judged.status == ReadStatus::Ok) {
        // An input in memory is scanned in place, without going through its stream.
        HeaderLines lines = input.bytes() != nullptr ? HeaderLines(input.bytes(), static_cast<std::size_t>(input.size()))
                                                     : HeaderLines(input.stream());
        scanAfmLayout(lines, judged.layout);
        judged.status = checkAfmLayout(judged.layout, input.size());
    }
    // Moved last, because the scan and the size test above still use input.
    judged.input = std::move(input);
    return judged;
}

std::string savedFileMismatch(InputFile saved, long long width, long long height, long long dataOffset)
{
    const AfmInput judged = judgeAfm(std::move(saved));
    if (judged.status == ReadStatus::Ok && judged.layout.width == width && judged.layout.height == height &&
        judged.layout.dataOffset == dataOffset)
        return std::string();
    return "the header's size and offset lines lie among the samples, "
           "so the saved file would not state this image";
}

std::string refusalReason(ReadStatus status, const AfmLayout& layout)
{
    // The size is named when the header gave a usable one; otherwise the general sentence serves.
    if (status == ReadStatus::OutOfMemory && layout.width > 0 && layout.height > 0)
        return "there is not enough memory for a " + std::to_string(layout.width) + " x " +
               std::to_string(layout.height) + " scan";
    return readStatusText(status);
}

bool memoryAvailable(std::uint64_t bytes)
{
    // Where size_t is narrower than 64 bits, the cast below would cut a large request down to a
    // small one that might succeed.
    if (bytes > SIZE_MAX)
        return false;
    void* block = std::malloc(static_cast<std::size_t>(bytes));
    std::free(block);
    return block != nullptr;
}

}  // namespace afm
