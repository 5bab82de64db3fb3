/*
 * Finds the data offset, image size and sample size in an AFM header and decides whether they fit
 * the file. openRegularFile gives the stream and its size, scanAfmLayout fills a layout from the
 * stream, and checkAfmLayout judges that layout without reading anything. The scan depends on the
 * order of the lines: offset, then width, then height.
 */
#include "ostrel/images/AfmLayout.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

#include "ostrel/images/AfmHeader.h"

namespace afm {

static const char OFFSET_KEY[] = "\\Data offset:";
static const char WIDTH_KEY[] = "\\Valid data len X:";
static const char HEIGHT_KEY[] = "\\Valid data len Y:";
static const char BYTES_KEY[] = "\\Bytes/pixel:";

// Looks for the sample size between two positions of the header, then puts the
// file back where it was.
static void scanBytesPerPixel(FILE* f, long from, long to, AfmLayout& layout)
{
    if (from < 0 || to < 0 || std::fseek(f, from, SEEK_SET) != 0)
        return;
    char line[AFM_LINE_SIZE];
    const std::size_t keyLength = std::strlen(BYTES_KEY);
    while (std::ftell(f) < to && readLine(f, line, AFM_LINE_SIZE) >= 0) {
        int bytes;
        if (std::strncmp(line, BYTES_KEY, keyLength) == 0 && scanInt(line + keyLength, &bytes) != nullptr) {
            layout.bytesPerPixel = bytes;
            break;
        }
    }
    std::fseek(f, to, SEEK_SET);
}

void scanAfmLayout(FILE* f, AfmLayout& layout)
{
    readIntAfterKey(f, OFFSET_KEY, &layout.dataOffset);
    const long afterOffset = std::ftell(f);
    layout.hasWidth = readIntAfterKey(f, WIDTH_KEY, &layout.width);
    // The width search has already passed the lines between offset and width, so that stretch is
    // read a second time for the sample size. The stream ends up just after the width line again,
    // where the height search goes on.
    if (layout.hasWidth)
        scanBytesPerPixel(f, afterOffset, std::ftell(f), layout);
    layout.hasHeight = readIntAfterKey(f, HEIGHT_KEY, &layout.height);
}

ReadStatus checkAfmLayout(const AfmLayout& layout, long long fileSize)
{
    if (!layout.hasWidth)
        return ReadStatus::NoWidth;
    if (!layout.hasHeight)
        return ReadStatus::NoHeight;
    if (layout.width <= 0 || layout.height <= 0)
        return ReadStatus::BadSize;
    if (layout.bytesPerPixel != 0 && layout.bytesPerPixel != 2)
        return ReadStatus::UnsupportedSampleSize;
    // Both factors are positive ints, so the product fits in 64 bits; the limit on it keeps the
    // doubled count below from overflowing.
    const long long samples = static_cast<long long>(layout.width) * layout.height;
    if (samples > static_cast<long long>(UINT32_MAX))
        return ReadStatus::TooLarge;
    if (layout.dataOffset < 0 || layout.dataOffset > fileSize)
        return ReadStatus::BadOffset;
    // A sample takes two bytes: 512 x 512 samples at offset 8192 need 8192 + 524288 = 532480
    // bytes. A longer file passes.
    if (layout.dataOffset + 2 * samples > fileSize)
        return ReadStatus::Truncated;
    return ReadStatus::Ok;
}

FILE* openRegularFile(const char* path, long long* size, ReadStatus* status)
{
    // Looked at before opening: opening a FIFO for reading would wait for a writer.
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        *status = ReadStatus::NotAFile;
        return nullptr;
    }
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        *status = ReadStatus::CannotOpen;
        return nullptr;
    }
    // The path may name something else by now, so the opened stream is checked too, and the size
    // is taken from it.
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(f);
        *status = ReadStatus::NotAFile;
        return nullptr;
    }
    *size = static_cast<long long>(info.st_size);
    *status = ReadStatus::Ok;
    return f;
}

}  // namespace afm
