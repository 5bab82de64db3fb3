// Ostrel's AFM reader on arbitrary files: a refused file leaves a new image
// empty with a reason; an accepted one has the size its header states, fits
// the file, and holds the file's bytes; writing it back gives them again.
#include <cstdint>
#include <cstring>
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
    // The rows hold the file's little-endian samples, byte for byte on this host.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the rows are compared with the file's bytes");
    const std::size_t rowBytes = 2 * static_cast<std::size_t>(image.getWidth());
    for (int i = 0; i < image.getHeight(); ++i)
        if (std::memcmp(image.getRow(i), data + d + i * rowBytes, rowBytes) != 0)
            fuzzFault("a sample differs from the file");
    if (d + 2 * static_cast<std::size_t>(image.getWidth()) * image.getHeight() + image.getTrailerLength() != size)
        fuzzFault("header, samples and trailing bytes do not add up to the file");
}

void checkRoundTrip(const ImageAFM& image, const std::uint8_t* data, std::size_t size)
{
    const std::string written = image.fileBytes();
    if (written.size() != size || std::memcmp(written.data(), data, size) != 0)
        fuzzFault("writing an accepted image back does not give the file again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::fromBytes(data, size));
    ImageAFM image("fuzz input", judged);
    const StatedLayout stated = statedLayout(data, size);
    if (image.status() == afm::ReadStatus::Ok) {
        checkAccepted(image, stated, data, size);
        checkRoundTrip(image, data, size);
    } else {
        if (image.getWidth() != 0 || image.getHeight() != 0 || image.hasRows() || image.getHeader() != nullptr)
            fuzzFault("a refused file left something in a new image");
        if (stated.fits(static_cast<long long>(size)) && image.status() != afm::ReadStatus::OutOfMemory)
            fuzzFault("refused a file that holds the image its header states");
    }
    return 0;
}
