/*
 * Loads one image of an AFM input, with all bytes before and after it, so that the file can be
 * written again from the scan. readAfm takes the first image by its judged layout; readAfmImage
 * picks one from the image list. Both keep the same order: judge the bounds, get the heights'
 * storage, then read header, samples and trailer in sequence through one ByteSource, which holds
 * the position. Failures from the storage step on go through refusal, which lets go of the buffers
 * filled so far.
 */
#include "afm/AfmRead.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "afm/ChannelList.h"
#include "afm/SampleCodec.h"

namespace afm {

namespace {

// The bytes of a judged input, read in order from its first one: in place
// for an input in memory, else through its stream (which a file cut since
// its judging ends early).
class ByteSource {
public:
    explicit ByteSource(InputFile& input)
        : stream(input.stream()), memory(static_cast<const unsigned char*>(input.bytes())),
          left(memory != nullptr ? static_cast<std::size_t>(input.size()) : 0)
    {
        // Scanning the header has moved the stream, so it goes back to the start. A failed seek is
        // remembered, and the first read reports it.
        if (memory == nullptr && std::fseek(stream, 0, SEEK_SET) != 0)
            failed = true;
    }

    // The next n bytes into out; false on a short read.
    bool read(void* out, std::size_t n)
    {
        if (failed)
            return false;
        if (memory != nullptr) {
            // A request beyond the end copies nothing and leaves the position where it was.
            if (n > left)
                return false;
            // An empty buffer may give a null pointer, which memcpy does not accept even for 0
            // bytes.
            if (n > 0)
                std::memcpy(out, memory, n);
            memory += n;
            left -= n;
            return true;
        }
        // Reading 0 bytes succeeds without touching the stream, as for a file that ends with its
        // samples.
        return n == 0 || std::fread(out, 1, n, stream) == n;
    }

    // Why a read failed: the file ended early, or reading it failed.
    ReadStatus failure() const
    {
        if (memory != nullptr)
            return ReadStatus::Truncated;
        // After a failed seek nothing was read, so the end-of-file flag says nothing about the
        // cause; that case is a ReadError.
        return !failed && std::feof(stream) ? ReadStatus::Truncated : ReadStatus::ReadError;
    }

private:
    std::FILE* stream;
    const unsigned char* memory;
    std::size_t left;
    bool failed = false;
};

// Samples are little-endian in the file; swap them on a big-endian host.
void fromLittleEndian(std::int16_t* samples, std::size_t n)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (std::size_t i = 0; i < n; ++i) {
        // Swapped as unsigned so that the right shift brings in zeros and no copies of the sign:
        // 0xFF12 becomes 0x12FF.
        const auto u = static_cast<std::uint16_t>(samples[i]);
        samples[i] = static_cast<std::int16_t>((u >> 8) | (u << 8));
    }
#else
    (void)samples;
    (void)n;
#endif
}

// Carries over what a message about the refusal needs, the layout, the image list and the index,
// into a fresh scan; header, samples and trailer stay behind.
AfmRead refusal(AfmRead read, ReadStatus status, AfmPart part)
{
    read.status = status;
    read.failedPart = part;
    AfmScan kept;
    kept.layout = read.scan.layout;
    kept.channels = std::move(read.scan.channels);
    kept.image = read.scan.image;
    read.scan = std::move(kept);
    return read;
}

}  // namespace

AfmRead readAfm(AfmInput& judged)
{
    AfmRead read;
    // Copied before the status is looked at, so that a refused read still tells the stated size.
    read.scan.layout = judged.layout;
    read.status = judged.status;
    if (read.status != ReadStatus::Ok) {
        read.failedPart = AfmPart::Layout;
        return read;
    }
    // The judging bounds every length: D + 2 X Y lies within the input.
    const AfmLayout& layout = judged.layout;
    const std::size_t samples = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
    const auto headerLength = static_cast<std::size_t>(layout.dataOffset);
    // What follows the samples: in a file of 1056768 bytes, 512 x 512 samples at offset 8192 end
    // at 532480 and leave 524288 bytes.
    const auto trailerLength =
        static_cast<std::size_t>(judged.input.size() - (static_cast<long long>(layout.dataOffset) + 2LL * static_cast<long long>(samples)));
    AfmScan& scan = read.scan;

    // The heights' storage first: a scan too large for memory is refused
    // before any byte of it is read.
    if (!resizeBuffer(scan.heights, samples))
        return refusal(std::move(read), ReadStatus::OutOfMemory, AfmPart::Storage);
    ByteSource source(judged.input);
    if (!resizeBuffer(scan.header, headerLength))
        return refusal(std::move(read), ReadStatus::OutOfMemory, AfmPart::Header);
    if (!source.read(scan.header.data(), headerLength))
        return refusal(std::move(read), source.failure(), AfmPart::Header);
    if (!source.read(scan.heights.data(), 2 * samples))
        return refusal(std::move(read), source.failure(), AfmPart::Samples);
    fromLittleEndian(scan.heights.data(), samples);
    if (!resizeBuffer(scan.trailer, trailerLength))
        return refusal(std::move(read), ReadStatus::OutOfMemory, AfmPart::Trailer);
    if (!source.read(scan.trailer.data(), trailerLength))
        return refusal(std::move(read), source.failure(), AfmPart::Trailer);
    // Lists the images from the header block already in memory. A read refused above returns
    // without this list.
    scan.channels = listChannels(scan.header.data(), scan.header.size());
    return read;
}

AfmRead readAfmImage(InputFile& input, const std::string& name)
{
    AfmRead read;
    read.status = input.status();
    // Holds for each return before the storage is asked for; the end of a full read sets it back
    // to None.
    read.failedPart = AfmPart::Layout;
    if (read.status != ReadStatus::Ok)
        return read;
    AfmScan& scan = read.scan;
    read.status = listChannels(input, scan.channels);
    if (read.status != ReadStatus::Ok)
        return read;
    // A header that lists no image gets the same status as one without a width line.
    if (scan.channels.empty()) {
        read.status = ReadStatus::NoWidth;
        return read;
    }
    scan.image = name.empty() ? defaultChannel(scan.channels) : findChannel(scan.channels, name);
    if (scan.image < 0) {
        read.status = ReadStatus::NoSuchImage;
        return read;
    }
    const AfmChannel& channel = scan.channels[static_cast<std::size_t>(scan.image)];
    AfmLayout& layout = scan.layout;
    // The layout keeps the offset as an int, so 3000000000 is stored as INT_MAX here. The test of
    // the channel's own offset below then refuses such an image as TooLarge, even when the file
    // really holds it.
    layout.dataOffset = static_cast<int>(std::min<long long>(channel.dataOffset, INT_MAX));
    layout.width = channel.width;
    layout.height = channel.height;
    layout.bytesPerPixel = channel.bytesPerPixel;
    layout.hasOffset = layout.hasWidth = layout.hasHeight = true;
    // Judged after the layout was filled in, so a refusal still carries the image's size.
    read.status = checkChannel(channel, input.size());
    if (read.status == ReadStatus::Ok && channel.dataOffset > INT_MAX)
        read.status = ReadStatus::TooLarge;
    if (read.status != ReadStatus::Ok)
        return read;

    // checkChannel bounds every length: the image lies within the input.
    const std::size_t samples = static_cast<std::size_t>(channel.width) * static_cast<std::size_t>(channel.height);
    const auto headerLength = static_cast<std::size_t>(channel.dataOffset);
    const auto sampleBytes = static_cast<std::size_t>(channel.sampleBytes());
    const auto trailerLength = static_cast<std::size_t>(input.size()) - headerLength - sampleBytes;
    const bool wide = channel.bytesPerPixel == 4;
    // One of the two buffers gets storage, by sample size; the other stays empty.
    if (!(wide ? resizeBuffer(scan.wideHeights, samples) : resizeBuffer(scan.heights, samples)))
        return refusal(std::move(read), ReadStatus::OutOfMemory, AfmPart::Storage);
    ByteSource source(input);
    if (!resizeBuffer(scan.header, headerLength))
        return refusal(std::move(read), ReadStatus::OutOfMemory, AfmPart::Header);
    if (!source.read(scan.header.data(), headerLength))
        return refusal(std::move(read), source.failure(), AfmPart::Header);
    void* into = wide ? static_cast<void*>(scan.wideHeights.data()) : static_cast<void*>(scan.heights.data());
    if (!source.read(into, sampleBytes))
        return refusal(std::move(read), source.failure(), AfmPart::Samples);
    // Raw bytes and decoded samples share one buffer. This works because both take 4 bytes a
    // sample, and it needs decodeSamples to read a sample before it writes that place.
    if (wide)
        decodeSamples(static_cast<const unsigned char*>(into), samples, 4, scan.wideHeights.data());
    else
        fromLittleEndian(scan.heights.data(), samples);
    if (!resizeBuffer(scan.trailer, trailerLength))
        return refusal(std::move(read), ReadStatus::OutOfMemory, AfmPart::Trailer);
    if (!source.read(scan.trailer.data(), trailerLength))
        return refusal(std::move(read), source.failure(), AfmPart::Trailer);
    read.failedPart = AfmPart::None;
    return read;
}

AfmRead readAfm(InputFile& input, int initialOffset)
{
    // The input moves into the judged one for the read and back afterwards, so the caller has it
    // again after a refusal too.
    AfmInput judged = judgeAfm(std::move(input), initialOffset);
    AfmRead read = readAfm(judged);
    input = std::move(judged.input);
    return read;
}

}  // namespace afm
