// Writing a signal back as an AFM file, in the layout of the file it came
// from, through the AFM writer.
#include "afm/AfmFileParts.h"
#include "afm/HeightSample.h"
#include "vanmoro/signal/Signal1D.h"

namespace vanmoro {

afm::WriteResult Signal1D::save(const char* path, unsigned* clipped) const
{
    unsigned held = 0;
    if (clipped != nullptr)
        *clipped = 0;
    if (empty != 0 || loaded == 0)
        return afm::WriteResult::failure("the signal holds no image");
    afm::AfmFileParts parts;
    parts.header = header.data();
    parts.headerLength = header.size();
    parts.width = width;
    parts.height = height;
    parts.fillLine = [this, &held](long long i, std::int16_t* line) {
        const ComplexF* row = samples.get() + static_cast<std::size_t>(i) * width;
        for (unsigned j = 0; j < width; ++j)
            line[j] = afm::roundedHeight(row[j].re, &held);
    };
    parts.trailer = trailer.data();
    parts.trailerLength = trailer.size();
    const afm::WriteResult written = afm::writeAfm(path, parts);
    // Counted as the lines were made: none when no line could be.
    if (clipped != nullptr)
        *clipped = held;
    return written;
}

}  // namespace vanmoro
