#pragma once

#include <cstddef>
#include <string>

#include "afm/AfmFileParts.h"
#include "afm/AfmLayout.h"
#include "afm/AfmRead.h"
#include "afm/DefaultInitAllocator.h"
#include "afm/ReadStatus.h"
#include "afm/WriteResult.h"
#include "ostrel/images/ImageGeneric.h"

namespace ostrel {

class ImageGray;

// One height image of an AFM file with the header block it came with, so that
// a cleaned image can be written back as a file of the same kind. The bytes
// that follow the image in the file (further channels: amplitude, phase) are
// kept too and written back after the samples. Read and written by the AFM
// reader and writer of afm/.
class ImageAFM : public ImageGeneric<short> {
public:
    // Empty: 0 x 0, no header.
    ImageAFM() = default;
    explicit ImageAFM(const char* path);
    // Reads an input whose header was judged; the trace line shows name.
    ImageAFM(const char* name, afm::AfmInput& judged);

    // An image of the same size, header, data offset and trailing bytes as
    // source, with new rows whose samples are not set: what a cleaned image
    // is written into.
    static ImageAFM sameShapeAs(const ImageAFM& source) { return ImageAFM(source, SameShape()); }

    ImageAFM(const ImageAFM&) = delete;
    ImageAFM& operator=(const ImageAFM&) = delete;

    // Reads an AFM file. A file that does not open, that is refused or that
    // cannot be read leaves the image as it was; status() tells why. The
    // samples go into new storage, which replaces the old once all was read.
    void load(const char* path);
    // The same from an input judged by the shared header library (a file or
    // a byte range in memory), read from where the judging left it.
    void load(const char* name, afm::AfmInput& judged);

    // Writes header block, samples and trailing bytes; the target is replaced
    // only once the whole file was written and reads back as this image's
    // size and offset. Otherwise the reason: a header whose key lines lie
    // past its data offset, among bytes the samples overwrite, can give a
    // file that no longer states the image it holds.
    afm::WriteResult write(const char* path) const;
    // The bytes write() would write; empty when it would refuse them.
    std::string fileBytes() const;

    // A new gw x gh grey picture of the heights, which the caller owns (and
    // deletes); null when there is nothing to convert or no memory for it.
    ImageGray* toImageGray(int gw, int gh);

    afm::ReadStatus status() const { return lastStatus; }
    int getDataOffset() const { return dataOffset; }
    // Null before the first read; an empty block is not null once read.
    const unsigned char* getHeader() const { return bytesOf(header); }
    std::size_t getTrailerLength() const { return trailer.size(); }
    const unsigned char* getTrailer() const { return bytesOf(trailer); }

private:
    ImageAFM(const ImageAFM& source, SameShape);

    // Takes what the reader read, or keeps the image as it was.
    void adopt(afm::AfmRead read);
    afm::AfmFileParts parts() const;
    const unsigned char* bytesOf(const afm::ReadBuffer<unsigned char>& block) const;

    afm::ReadBuffer<unsigned char> header;  // the first dataOffset bytes of the file
    int dataOffset = 0;
    afm::ReadBuffer<unsigned char> trailer;  // what follows the samples in the file
    bool fromFile = false;                   // header and trailer were read (or copied from an image that was)
    afm::ReadStatus lastStatus = afm::ReadStatus::Ok;
};

}  // namespace ostrel
