// The header scanning functions over arbitrary bytes: lines of any length,
// no line feed at all, NULs, keys cut short. The line buffer is exactly as
// large as the capacity given, so that a write past it is caught. The lines
// and the layout taken from the bytes in place are those read from a stream;
// every image a header states is read by name and written back as it was.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "afm/AfmFileParts.h"
#include "afm/AfmHeader.h"
#include "afm/AfmLayout.h"
#include "afm/AfmRead.h"
#include "afm/ChannelList.h"
#include "afm/HeaderLines.h"
#include "afm/InputFile.h"
#include "StatedLayout.h"

using namespace afm;

namespace {

void checkLines(const std::uint8_t* data, std::size_t size, std::size_t capacity)
{
    const afm::InputFile input = afm::InputFile::fromBytes(data, size);
    FILE* f = input.stream();
    if (f == nullptr)
        return;
    std::unique_ptr<char[]> line(new char[capacity]);
    std::unique_ptr<char[]> inPlace(new char[capacity]);
    HeaderLines lines(data, size);
    for (;;) {
        const int stored = readLine(f, line.get(), capacity);
        // Both leave the text and its terminator, or at the end an empty line.
        const std::size_t compared = stored >= 0 ? static_cast<std::size_t>(stored) + 1 : 1;
        if (lines.next(inPlace.get(), capacity) != stored || std::memcmp(inPlace.get(), line.get(), compared) != 0)
            fuzzFault("the lines of the bytes in place differ from the lines of the stream");
        if (stored < 0)
            break;
        if (static_cast<std::size_t>(stored) >= capacity)
            fuzzFault("readLine stored more than its capacity allows");
        if (line[static_cast<std::size_t>(stored)] != '\0')
            fuzzFault("readLine left its line unterminated");
    }
}

void checkSearches(const std::uint8_t* data, std::size_t size)
{
    const afm::InputFile input = afm::InputFile::fromBytes(data, size);
    FILE* f = input.stream();
    if (f == nullptr)
        return;
    int i = 0;
    float x = 0;
    readIntAfterKey(f, "\\Data offset:", &i);
    readFloatAfterKey(f, "\\Scan size:", &x);
    findLine(f, "\\*File list end\r");
}

void checkLayout(const std::uint8_t* data, std::size_t size)
{
    const afm::InputFile input = afm::InputFile::fromBytes(data, size);
    FILE* f = input.stream();
    if (f == nullptr)
        return;
    AfmLayout layout;
    scanAfmLayout(f, layout);
    AfmLayout inPlace;
    HeaderLines lines(data, size);
    scanAfmLayout(lines, inPlace);
    if (inPlace.dataOffset != layout.dataOffset || inPlace.width != layout.width || inPlace.height != layout.height ||
        inPlace.bytesPerPixel != layout.bytesPerPixel || inPlace.hasWidth != layout.hasWidth ||
        inPlace.hasHeight != layout.hasHeight)
        fuzzFault("the layout of the bytes in place differs from the layout of the stream");
    const afm::ReadStatus status = checkAfmLayout(layout, static_cast<long long>(size));
    const StatedLayout stated = statedLayout(data, size);
    if (stated.hasWidth != layout.hasWidth || stated.hasHeight != layout.hasHeight)
        fuzzFault("the key searches found other lines than the header holds");
    if (status == afm::ReadStatus::Ok && !stated.fits(static_cast<long long>(size)))
        fuzzFault("a layout was accepted that the header does not state or the file does not hold");
    if (status != afm::ReadStatus::Ok && stated.fits(static_cast<long long>(size)))
        fuzzFault("a layout the file holds was refused");
}

// Every image the header states, read by name from the bytes in place: an
// image read lies within the input, and the one writer gives the input back.
void checkImages(const std::uint8_t* data, std::size_t size)
{
    const std::vector<AfmChannel> channels = listChannels(data, size);
    for (std::size_t k = 0; k <= channels.size() && k < 4; ++k) {
        afm::InputFile input = afm::InputFile::fromBytes(data, size);
        const std::string name = k < channels.size() ? channels[k].shownName(k) : std::string();
        const AfmRead read = readAfmImage(input, name);
        if (read.status != afm::ReadStatus::Ok)
            continue;
        if (read.scan.channels.size() != channels.size() ||
            checkChannel(read.scan.channels[static_cast<std::size_t>(read.scan.image)], static_cast<long long>(size)) !=
                afm::ReadStatus::Ok)
            fuzzFault("an image was read that the input does not hold");
        std::string reason;
        const std::string written = afmFileBytes(fileParts(read.scan), &reason);
        if (written.size() != size || std::memcmp(written.data(), data, size) != 0)
            fuzzFault("an image read and written back does not give the input again");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks a line capacity (1 to 256), so short buffers are tried too.
    const std::size_t capacity = size > 0 ? 1 + data[0] : AFM_LINE_SIZE;
    checkLines(data, size, capacity);
    checkSearches(data, size);
    checkLayout(data, size);
    checkImages(data, size);
    return 0;
}
