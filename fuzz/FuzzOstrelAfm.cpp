// Ostrel's AFM reader on arbitrary files: a refused file leaves a new image
// empty with a reason; an accepted one has the size its header states, fits
// the file, and holds the file's bytes; writing it back gives them again.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ostrel/images/ImageAFM.h"
#include "StatedLayout.h"

using namespace ostrel;

namespace {

void checkAccepted(const ImageAFM& image, const StatedLayout& stated, const std::uint8_t* data, std::size_t size)
{
    if (!stated.fits(static_cast<long long>(size)))
        fuzzFault("accepted a file whose header states no image it holds");
    if (image.getWidth() != stated.width || image.getHeight() != stated.height ||
        image.getDataOffset() != stated.dataOffset)
        fuzzFault("accepted with another size or offset than the header states");
    const std::size_t d = static_cast<std::size_t>(stated.dataOffset);
    if (d > 0 && std::memcmp(image.getHeader(), data, d) != 0)
        fuzzFault("the header block differs from the file's first bytes");
    const std::uint8_t* sample = data + d;
    for (int i = 0; i < image.getHeight(); ++i)
        for (int j = 0; j < image.getWidth(); ++j, sample += 2)
            if (image.getRow(i)[j] != static_cast<std::int16_t>(sample[0] | (sample[1] << 8)))
                fuzzFault("a sample differs from the file");
    if (d + 2 * static_cast<std::size_t>(image.getWidth()) * image.getHeight() + image.getTrailerLength() != size)
        fuzzFault("header, samples and trailing bytes do not add up to the file");
}

void checkRoundTrip(const ImageAFM& image, const std::uint8_t* data, std::size_t size, const std::string& path)
{
    const std::string copy = path + ".out";
    if (!image.write(copy.c_str()))
        fuzzFault("an accepted image could not be written");
    std::ifstream in(copy, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(copy.c_str());
    if (written.size() != size || std::memcmp(written.data(), data, size) != 0)
        fuzzFault("writing an accepted image back does not give the file again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = scratchFile(data, size, ".000");
    ImageAFM image(path.c_str());
    const StatedLayout stated = statedLayout(data, size);
    if (image.status() == ReadStatus::Ok) {
        checkAccepted(image, stated, data, size);
        checkRoundTrip(image, data, size, path);
    } else {
        if (image.getWidth() != 0 || image.getHeight() != 0 || image.hasRows() || image.getHeader() != nullptr)
            fuzzFault("a refused file left something in a new image");
        if (stated.fits(static_cast<long long>(size)) && image.status() != ReadStatus::OutOfMemory)
            fuzzFault("refused a file that holds the image its header states");
    }
    return 0;
}
