#pragma once

#include <cstddef>
#include <cstdio>

#include "ostrel/images/ImageGeneric.h"
#include "ostrel/images/ReadStatus.h"

namespace afm {
struct AfmLayout;
}

namespace ostrel {

class ImageGray;

// One height image of an AFM file with the header block it came with, so that
// a cleaned image can be written back as a file of the same kind. The bytes
// that follow the image in the file (further channels: amplitude, phase) are
// kept too and written back after the samples.
class ImageAFM : public ImageGeneric<short> {
public:
    explicit ImageAFM(const char* path);

    // Same size, header, data offset and trailing bytes as source; new rows,
    // samples not copied.
    ImageAFM(const ImageAFM& source);
    ImageAFM& operator=(const ImageAFM&) = delete;
    ~ImageAFM();

    // Reads an AFM file. A file that does not open or that is refused leaves
    // the image as it was; status() tells why.
    void load(const char* path);

    // What a new image reading path would say, found out from the header
    // alone and without a word on the standard output: Ok when it would be accepted.
    static ReadStatus check(const char* path);

    // Writes header block, samples and trailing bytes; true when the whole
    // file was written. The target is replaced only then.
    bool write(const char* path) const;

    // A new gw x gh grey picture of the heights; null when there is nothing to convert.
    ImageGray* toImageGray(int gw, int gh);

    ReadStatus status() const { return lastStatus; }
    int getDataOffset() const { return dataOffset; }
    const unsigned char* getHeader() const { return header; }
    std::size_t getTrailerLength() const { return trailerLength; }
    const unsigned char* getTrailer() const { return trailer; }

private:
    void readImage(FILE* f, const afm::AfmLayout& layout, long long fileSize);
    void empty(ReadStatus why);

    unsigned char* header = nullptr;  // the first dataOffset bytes of the file
    int dataOffset = 0;
    unsigned char* trailer = nullptr;  // what follows the samples in the file
    std::size_t trailerLength = 0;
    ReadStatus lastStatus = ReadStatus::Ok;
};

}  // namespace ostrel
