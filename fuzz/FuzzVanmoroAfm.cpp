// Vanmoro's AFM reader on arbitrary files: a refused file leaves a new signal
// empty and not loaded with a reason; an accepted one has the size the header
// states, fits the file, and holds its header bytes and heights.
#include <cstdint>
#include <cstring>
#include <string>

#include "vanmoro/signal/Signal1D.h"
#include "StatedLayout.h"

using namespace vanmoro;

namespace {

// Each failed check ends the run, so later checks rest on earlier ones: once fits() holds and the
// sizes agree, the header comparison and the sample reads below stay inside data.
void checkAccepted(const Signal1D& signal, const StatedLayout& stated, const std::uint8_t* data, std::size_t size)
{
    if (!stated.fits(static_cast<long long>(size)))
        fuzzFault("accepted a file whose header states no image it holds");
    if (signal.getWidth() != stated.width || signal.getHeight() != stated.height ||
        signal.getHeaderLength() != stated.dataOffset)
        fuzzFault("accepted with another size or offset than the header states");
    if (!signal.isLoaded() || signal.isEmpty() || signal.getCount() != signal.getWidth() * signal.getHeight())
        fuzzFault("an accepted signal is not a loaded image of its size");
    const std::size_t d = static_cast<std::size_t>(stated.dataOffset);
    // With an offset of 0 there is no header block to compare, so getHeader() is not handed to
    // memcmp.
    if (d > 0 && std::memcmp(signal.getHeader(), data, d) != 0)
        fuzzFault("the header block differs from the file's first bytes");
    for (unsigned k = 0; k < signal.getCount(); ++k) {
        const std::uint8_t* sample = data + d + 2 * static_cast<std::size_t>(k);
        const ComplexF value = signal.getSample(k);
        // The low byte comes first and the cast to 16 bits restores the sign: bytes FE FF give
        // 65534, then -2. A float holds every 16-bit integer exactly, so the comparison needs no
        // tolerance.
        if (value.re != static_cast<float>(static_cast<std::int16_t>(sample[0] | (sample[1] << 8))) || value.im != 0)
            fuzzFault("a sample differs from the file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::fromBytes(data, size));
    // A new signal for each input, so that whatever a refused load leaves behind must come from
    // that load.
    Signal1D signal;
    signal.load(judged);
    const StatedLayout stated = statedLayout(data, size);
    if (signal.loadStatus() == afm::ReadStatus::Ok) {
        checkAccepted(signal, stated, data, size);
    } else {
        if (signal.isLoaded() || !signal.isEmpty() || signal.getCount() != 0 || signal.getHeader() != nullptr)
            fuzzFault("a refused file left something in a new signal");
        // Running out of memory depends on the host rather than on the file, so it is the one
        // refusal accepted for a file that fits.
        if (stated.fits(static_cast<long long>(size)) && signal.loadStatus() != afm::ReadStatus::OutOfMemory)
            fuzzFault("refused a file that holds the image its header states");
    }
    return 0;
}
