// Writing a signal back as an AFM file, in the layout of the file it came from.
#include <cerrno>
#include <cmath>

#include "afm/AfmFileParts.h"
#include "afm/AfmLayout.h"
#include "afm/HeightSample.h"
#include "afm/SafeFileWriter.h"
#include "vanmoro/signal/Signal1D.h"

namespace vanmoro {

afm::WriteResult Signal1D::save(const char* path, unsigned* clipped) const
{
    unsigned held = 0;
    if (clipped != nullptr)
        *clipped = 0;
    if (empty != 0 || loaded == 0)
        return afm::WriteResult::failure("the signal holds no image");
    afm::SafeFileWriter out(path);
    const auto writeLines = [this, &held](afm::SafeFileWriter& lines) {
        return afm::writeHeightLines(lines, width, height, [this, &held](long long i, long long j) {
            return afm::saturatedHeight(std::round(samples[i * width + j].re), &held);
        });
    };
    const bool made = afm::writeAfmParts(out, header, headerLength, writeLines, trailer, trailerLength);
    if (!made)
        return afm::WriteResult::failureOfErrno(ENOMEM);
    if (clipped != nullptr)
        *clipped = held;
    return out.commit([this](const char* temporary) {
        return afm::savedFileMismatch(afm::InputFile::open(temporary), width, height, headerLength);
    });
}

}  // namespace vanmoro
