// A whole cleaning on arbitrary files, as a batch run does it: read the scan,
// clean it with Ostrel's Auto and with Vanmoro's Correction, save each result
// to memory and read the saved file back. A saved file holds the source's
// header block and further images byte for byte, the size its header states,
// and reads back as the heights that were saved.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "afmclean/SavedHeight.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/Signal1D.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/Treatments.h"
#include "StatedLayout.h"

namespace {

// Larger images only slow every run down; the readers' own targets take them.
constexpr long long CHAIN_SAMPLES_LIMIT = 1 << 14;

// The file saved would be: the header block, the rows (little-endian like
// the file on this host), the further images.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the rows are taken as the file's bytes");
std::string composed(const ostrel::ImageAFM& saved)
{
    std::string bytes(reinterpret_cast<const char*>(saved.getHeader()), static_cast<std::size_t>(saved.getDataOffset()));
    for (int i = 0; i < saved.getHeight(); ++i)
        bytes.append(reinterpret_cast<const char*>(saved.getRow(i)), 2 * static_cast<std::size_t>(saved.getWidth()));
    bytes.append(reinterpret_cast<const char*>(saved.getTrailer()), saved.getTrailerLength());
    return bytes;
}

void checkSaved(const ostrel::ImageAFM& saved, const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = saved.fileBytes();
    if (bytes.empty()) {
        // Refused: only right when the file would not state the image it holds.
        const std::string would = composed(saved);
        const StatedLayout stated = statedLayout(reinterpret_cast<const unsigned char*>(would.data()), would.size());
        if (stated.fits(static_cast<long long>(would.size())) && stated.width == saved.getWidth() &&
            stated.height == saved.getHeight() && stated.dataOffset == saved.getDataOffset())
            fuzzFault("a save was refused although the saved file would state its image");
        return;
    }
    const long long d = saved.getDataOffset();
    const long long imageBytes = 2LL * saved.getWidth() * saved.getHeight();
    if (static_cast<long long>(bytes.size()) != d + imageBytes + static_cast<long long>(saved.getTrailerLength()))
        fuzzFault("a saved file is not as long as its header, samples and further images");
    if (bytes.size() != size)
        fuzzFault("a saved file is not as long as its source");
    if (std::memcmp(bytes.data(), data, static_cast<std::size_t>(d)) != 0)
        fuzzFault("a saved file's header block differs from the source's");
    const std::size_t tail = static_cast<std::size_t>(d + imageBytes);
    if (std::memcmp(bytes.data() + tail, data + tail, size - tail) != 0)
        fuzzFault("a saved file's further images differ from the source's");

    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::fromBytes(bytes.data(), bytes.size()));
    ostrel::ImageAFM again("saved file", judged);
    if (again.status() != afm::ReadStatus::Ok)
        fuzzFault("a saved file is refused when read back");
    if (again.getWidth() != saved.getWidth() || again.getHeight() != saved.getHeight() ||
        again.getDataOffset() != saved.getDataOffset() || again.getTrailerLength() != saved.getTrailerLength())
        fuzzFault("a saved file reads back with another layout");
    const std::size_t rowBytes = 2 * static_cast<std::size_t>(saved.getWidth());
    for (int i = 0; i < saved.getHeight(); ++i)
        if (std::memcmp(again.getRow(i), saved.getRow(i), rowBytes) != 0)
            fuzzFault("a saved file reads back with other heights");
}

void ostrelAuto(ostrel::ImageAFM& image, const std::uint8_t* data, std::size_t size)
{
    const ostrel::Signal1D source(image);
    ostrel::NoiseBand band;
    std::unique_ptr<ostrel::Signal1D> cleaned(
        ostrel::cleanAuto(source, static_cast<unsigned>(image.getWidth()), 12.0, band));
    if (band.lo + band.hi != source.getCount())
        fuzzFault("LO and HI do not add up to the sample count");
    std::unique_ptr<ostrel::ImageAFM> saved(cleaned->getImageAFM());
    if (saved == nullptr)
        fuzzFault("a cleaned scan gives no image to save");
    checkSaved(*saved, data, size);
}

void vanmoroCorrection(const ostrel::ImageAFM& image, const std::uint8_t* data, std::size_t size)
{
    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::fromBytes(data, size));
    vanmoro::Signal1D scan;
    scan.load(judged);
    if (scan.loadStatus() != afm::ReadStatus::Ok)
        fuzzFault("Vanmoro's reader refuses a scan Ostrel's reader read");
    // The last byte picks the filter settings, so that every mode is tried.
    vanmoro::FilterOptions options;
    const std::uint8_t pick = data[size - 1];
    options.autoMode = pick & 1;
    options.lowCut = (pick >> 1) & 1;
    options.highCut = (pick >> 2) & 1;
    options.useAbsoluteThreshold = (pick >> 3) & 1;
    options.filterWidth = pick >> 4;
    options.tolerance = 0.12f;
    vanmoro::Signal1D result;
    vanmoro::correction(scan, result, options);
    if (result.getCount() != scan.getCount() || result.getWidth() != scan.getWidth())
        fuzzFault("a corrected scan has another size than its source");
    // Vanmoro writes no file: its result is saved as the batch cleaner saves
    // it, in a copy of the source image, rounded and held within 16 bits.
    ostrel::ImageAFM saved = ostrel::ImageAFM::sameShapeAs(image);
    if (!saved.hasRows())
        return;
    for (int i = 0; i < saved.getHeight(); ++i)
        for (int j = 0; j < saved.getWidth(); ++j)
            saved.getRow(i)[j] = afmclean::savedHeight(result.getSample(static_cast<unsigned>(i * saved.getWidth() + j)).re);
    checkSaved(saved, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::fromBytes(data, size));
    if (judged.status != afm::ReadStatus::Ok ||
        static_cast<long long>(judged.layout.width) * judged.layout.height > CHAIN_SAMPLES_LIMIT)
        return 0;
    ostrel::ImageAFM image("fuzz input", judged);
    if (image.status() != afm::ReadStatus::Ok)
        fuzzFault("a judged scan could not be read");
    ostrelAuto(image, data, size);
    vanmoroCorrection(image, data, size);
    return 0;
}
