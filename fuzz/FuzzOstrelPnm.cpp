// Ostrel's PNM reader on arbitrary files: a refused picture is empty with a
// reason; an accepted one has rows for its whole size and reads back the same
// after being written.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ostrel/images/ImageGray.h"
#include "StatedLayout.h"

using namespace ostrel;

namespace {

void checkSameSamples(const ImageGray& a, const ImageGray& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || !b.hasRows())
        fuzzFault("a written picture reads back with another size");
    for (int i = 0; i < a.getHeight(); ++i)
        if (std::memcmp(a.getRow(i), b.getRow(i), static_cast<std::size_t>(a.getWidth())) != 0)
            fuzzFault("a written picture reads back with other samples");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    afm::InputFile input = afm::InputFile::fromBytes(data, size);
    ImageGray picture("fuzz input", ImageGray::parse(input));
    if (picture.status() != afm::ReadStatus::Ok) {
        if (picture.getWidth() != 0 || picture.getHeight() != 0 || picture.hasRows())
            fuzzFault("a refused picture is not empty");
        return 0;
    }
    if (picture.getWidth() <= 0 || picture.getHeight() <= 0 || !picture.hasRows())
        fuzzFault("an accepted picture has no samples");
    // Every number takes a digit and a separator: more samples than that cannot be in the file.
    if (static_cast<long long>(picture.getWidth()) * picture.getHeight() > static_cast<long long>(size))
        fuzzFault("an accepted picture has more samples than the file has bytes");
    const std::string copy = picture.fileBytes();
    if (copy.empty())
        fuzzFault("an accepted picture could not be written");
    afm::InputFile written = afm::InputFile::fromBytes(copy.data(), copy.size());
    ImageGray again("written picture", ImageGray::parse(written));
    checkSameSamples(picture, again);
    return 0;
}
