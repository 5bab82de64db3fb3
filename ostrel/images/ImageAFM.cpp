#include "ostrel/images/ImageAFM.h"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "ostrel/images/ImageGray.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

static_assert(std::is_same_v<short, std::int16_t>, "the reader's heights become the rows as they are");

ImageAFM::ImageAFM(const char* path)
{
    load(path);
}

ImageAFM::ImageAFM(const char* name, afm::AfmInput& judged)
{
    load(name, judged);
}

// The status is not copied and starts as Ok even when the new rows could not be allocated;
// hasRows() tells that case.
ImageAFM::ImageAFM(const ImageAFM& source, SameShape)
    : ImageGeneric<short>(source, SameShape()), header(source.header), dataOffset(source.dataOffset), trailer(source.trailer),
      fromFile(source.fromFile)
{
}

const unsigned char* ImageAFM::bytesOf(const afm::ReadBuffer<unsigned char>& block) const
{
    // An empty block of a read file still has an address, as a block of
    // bytes read from it does.
    static const unsigned char none = 0;
    if (!fromFile)
        return nullptr;
    return block.empty() ? &none : block.data();
}

void ImageAFM::load(const char* path)
{
    trace("void ImageAFM::load(%s) \n", path);
    // A header without an offset value leaves the offset the image had.
    afm::InputFile input = afm::InputFile::open(path);
    adopt(afm::readAfm(input, dataOffset));
}

void ImageAFM::load(const char* name, afm::AfmInput& judged)
{
    trace("void ImageAFM::load(%s) \n", name);
    adopt(afm::readAfm(judged));
}

void ImageAFM::adopt(afm::AfmRead read)
{
    // The header was judged before the image gives up what it holds, so a
    // refused file leaves it as it was.
    lastStatus = read.status;
    if (read.failedPart == afm::AfmPart::Storage) {
        trace("Err!\n");
    } else if (read.failedPart != afm::AfmPart::Layout) {
        trace("... lit entete\n");
        trace("... lit entete : over \n");
    }
    if (lastStatus != afm::ReadStatus::Ok)
        return;
    afm::AfmScan& scan = read.scan;
    // The blocks are moved rather than copied. Because allocate() is not involved, held and the
    // size have to be set here to match the new samples.
    samples = std::move(scan.heights);
    held = true;
    width = scan.width();
    height = scan.height();
    header = std::move(scan.header);
    dataOffset = scan.layout.dataOffset;
    trailer = std::move(scan.trailer);
    fromFile = true;
}

// The result points into this image's own blocks, so it must be used before the image is changed
// or destroyed. The header length comes from dataOffset, which adopt sets together with the
// header.
afm::AfmFileParts ImageAFM::parts() const
{
    afm::AfmFileParts parts;
    parts.header = getHeader();
    parts.headerLength = static_cast<std::size_t>(dataOffset);
    parts.width = width;
    parts.height = height;
    parts.heights = data();
    parts.trailer = getTrailer();
    parts.trailerLength = trailer.size();
    return parts;
}

afm::WriteResult ImageAFM::write(const char* path) const
{
    // An image with a zero side needs no rows and goes on to the writer; a nonzero size without
    // rows, as after release(), is refused.
    if (!hasRows() && static_cast<long long>(width) * height != 0)
        return afm::WriteResult::failure("the image holds no samples");
    return afm::writeAfm(path, parts());
}

std::string ImageAFM::fileBytes() const
{
    if (!hasRows() && static_cast<long long>(width) * height != 0)
        return std::string();
    return afm::afmFileBytes(parts());
}

ImageGray* ImageAFM::toImageGray(int gw, int gh)
{
    trace("ImageGray* ImageAFM::toImageGray(int gw,int gh) \n");
    if (!hasRows() || width <= 0 || height <= 0 || gw <= 0 || gh <= 0)
        return nullptr;
    // Built in a unique_ptr so that every return before the hand-over frees it.
    std::unique_ptr<ImageGray> gray(new (std::nothrow) ImageGray(gw, gh));
    if (gray == nullptr || !gray->hasRows())
        return nullptr;
    for (int i = 0; i < gh; ++i) {
        unsigned char* out = gray->getRow(i);
        for (int j = 0; j < gw; ++j) {
            const short v = scaledSample(j, i, gw, gh);
            out[j] = static_cast<unsigned char>(static_cast<int>((v + 32768) * 255.0 / 65535.0));
        }
    }
    return gray.release();
}

}  // namespace ostrel
