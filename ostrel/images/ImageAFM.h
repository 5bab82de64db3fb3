#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "ostrel/images/ImageGeneric.h"
#include "afm/AfmLayout.h"
#include "afm/ReadStatus.h"
#include "afm/WriteResult.h"

namespace ostrel {

class ImageGray;

// One height image of an AFM file with the header block it came with, so that
// a cleaned image can be written back as a file of the same kind. The bytes
// that follow the image in the file (further channels: amplitude, phase) are
// kept too and written back after the samples.
class ImageAFM : public ImageGeneric<short> {
public:
    // Empty: 0 x 0, no header.
    ImageAFM() = default;
    explicit ImageAFM(const char* path);
    // Reads an input whose header was judged; the trace line shows name.
    ImageAFM(const char* name, afm::AfmInput& judged);

    // Same size, header, data offset and trailing bytes as source; new rows,
    // samples not copied.
    ImageAFM(const ImageAFM& source);
    ImageAFM& operator=(const ImageAFM&) = delete;
    ~ImageAFM();

    // Reads an AFM file. A file that does not open, that is refused or that
    // cannot be read leaves the image as it was; status() tells why. The
    // samples go into new rows, which replace the old ones once all was read.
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

    // A new gw x gh grey picture of the heights; null when there is nothing to convert.
    ImageGray* toImageGray(int gw, int gh);

    afm::ReadStatus status() const { return lastStatus; }
    int getDataOffset() const { return dataOffset; }
    const unsigned char* getHeader() const { return header; }
    std::size_t getTrailerLength() const { return trailerLength; }
    const unsigned char* getTrailer() const { return trailer; }

private:
    void readImage(std::FILE* f, const afm::AfmLayout& layout, long long fileSize);
    template <typename Sink>
    bool writeTo(Sink& out) const;
    // Empty when the saved input states this image's layout, else why not.
    std::string unreadableAsSaved(afm::InputFile saved) const;

    unsigned char* header = nullptr;  // the first dataOffset bytes of the file
    int dataOffset = 0;
    unsigned char* trailer = nullptr;  // what follows the samples in the file
    std::size_t trailerLength = 0;
    afm::ReadStatus lastStatus = afm::ReadStatus::Ok;
};

}  // namespace ostrel
