#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ostrel/images/ImageGeneric.h"
#include "afm/InputFile.h"
#include "afm/ReadStatus.h"
#include "afm/WriteResult.h"

namespace ostrel {

// A PNM picture parsed from an input but not yet an ImageGray: what Load PNM
// holds while it decides whether to give up what is loaded.
struct PnmPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> samples;  // row after row
    afm::ReadStatus status = afm::ReadStatus::CannotOpen;
};

// An 8-bit grey picture: what the views draw and what PNM files hold.
class ImageGray : public ImageGeneric<unsigned char> {
public:
    ImageGray(int width, int height);

    // Reads a plain grey PNM file ("P2"). A file that does not open, or that is
    // refused, leaves the picture empty (0 x 0, no rows); status() tells why.
    explicit ImageGray(const char* path);
    // The picture parse() gave; the trace line shows name. Refused or not
    // allocated (OutOfMemory), it is empty.
    ImageGray(const char* name, const PnmPicture& picture);

    // Reads a PNM input (a file or a byte range in memory) once: magic line,
    // comments, "width height", maximum value, then width x height decimal
    // numbers whose low 8 bits are the samples. Says nothing on the standard output.
    static PnmPicture parse(afm::InputFile& input);

    // Writes the picture as a plain PNM file, replacing the target only once
    // the whole file was written; otherwise the reason.
    afm::WriteResult write(const char* path) const;
    // The bytes write() would write.
    std::string fileBytes() const;

    // Nearest-neighbour resampling in place to a new size (width, height > 0).
    void rescale(int newWidth, int newHeight);

    afm::ReadStatus status() const { return lastStatus; }

private:
    void adopt(const PnmPicture& picture);
    template <typename Sink>
    bool writeTo(Sink& out) const;
    afm::ReadStatus lastStatus = afm::ReadStatus::Ok;
};

}  // namespace ostrel
