// The header scanning functions over arbitrary bytes: lines of any length,
// no line feed at all, NULs, keys cut short. The line buffer is exactly as
// large as the capacity given, so that a write past it is caught.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ostrel/images/AfmHeader.h"
#include "ostrel/images/AfmLayout.h"
#include "ostrel/images/InputFile.h"
#include "StatedLayout.h"

using namespace afm;

namespace {

void checkLines(const std::uint8_t* data, std::size_t size, std::size_t capacity)
{
    const InputFile input = InputFile::fromBytes(data, size);
    FILE* f = input.stream();
    if (f == nullptr)
        return;
    std::unique_ptr<char[]> line(new char[capacity]);
    int stored;
    while ((stored = readLine(f, line.get(), capacity)) >= 0) {
        if (static_cast<std::size_t>(stored) >= capacity)
            fuzzFault("readLine stored more than its capacity allows");
        if (line[static_cast<std::size_t>(stored)] != '\0')
            fuzzFault("readLine left its line unterminated");
    }
}

void checkSearches(const std::uint8_t* data, std::size_t size)
{
    const InputFile input = InputFile::fromBytes(data, size);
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
    const InputFile input = InputFile::fromBytes(data, size);
    FILE* f = input.stream();
    if (f == nullptr)
        return;
    AfmLayout layout;
    scanAfmLayout(f, layout);
    const ReadStatus status = checkAfmLayout(layout, static_cast<long long>(size));
    const StatedLayout stated = statedLayout(data, size);
    if (stated.hasWidth != layout.hasWidth || stated.hasHeight != layout.hasHeight)
        fuzzFault("the key searches found other lines than the header holds");
    if (status == ReadStatus::Ok && !stated.fits(static_cast<long long>(size)))
        fuzzFault("a layout was accepted that the header does not state or the file does not hold");
    if (status != ReadStatus::Ok && stated.fits(static_cast<long long>(size)))
        fuzzFault("a layout the file holds was refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks a line capacity (1 to 256), so short buffers are tried too.
    const std::size_t capacity = size > 0 ? 1 + data[0] : AFM_LINE_SIZE;
    checkLines(data, size, capacity);
    checkSearches(data, size);
    checkLayout(data, size);
    return 0;
}
