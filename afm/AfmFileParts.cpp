/*
 * Puts a header block, the lines of samples and a trailer together as the bytes of an AFM file, on
 * disk or in a string. Both exits run the same writeParts template over a sink that has
 * write(bytes, n), then let savedPartsMismatch read the result back, so one set of rules decides
 * for both. On disk that check runs inside commit, on the temporary file. The parts hold bare
 * pointers, so the buffers behind them must stay alive and unchanged until the call returns.
 */
#include "afm/AfmFileParts.h"

#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "afm/AfmLayout.h"
#include "afm/AfmScan.h"
#include "afm/ChannelList.h"
#include "afm/SafeFileWriter.h"

namespace afm {

namespace {

// A compiler that does not define __BYTE_ORDER__ counts as little-endian.
constexpr bool LITTLE_ENDIAN_HOST =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    false;
#else
    true;
#endif

// Collects what a writer writes, for afmFileBytes.
struct ByteSink {
    void write(const void* bytes, std::size_t n) { text.append(static_cast<const char*>(bytes), n); }
    std::string text;
};

// The parts in their order into out (which has write(bytes, n)); false when
// no line buffer could be had.
// 4-byte samples, line by line, little-endian.
template <typename Sink>
bool writeWideLines(Sink& out, const AfmFileParts& parts)
{
    const std::size_t width = static_cast<std::size_t>(parts.width > 0 ? parts.width : 0);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[width > 0 ? 4 * width : 1]);
    if (bytes == nullptr)
        return false;
    for (long long i = 0; i < parts.height; ++i) {
        const std::int32_t* row = parts.wideHeights + static_cast<std::size_t>(i) * width;
        for (std::size_t j = 0; j < width; ++j) {
            // Shifting the unsigned value keeps the bytes of negative samples well defined: -2
            // becomes 0xFFFFFFFE and is stored as FE FF FF FF.
            const auto u = static_cast<std::uint32_t>(row[j]);
            for (int b = 0; b < 4; ++b)
                bytes[4 * j + b] = static_cast<unsigned char>((u >> (8 * b)) & 0xFF);
        }
        out.write(bytes.get(), 4 * width);
    }
    return true;
}

// Empty when a saved file states the written image where it was written, else why not.
std::string savedPartsMismatch(InputFile saved, const AfmFileParts& parts)
{
    // With no image index and 2-byte samples, the three key searches of the first image are
    // enough. Other cases need the image list, since those searches tell about the first image
    // alone and refuse 4-byte samples.
    if (parts.image < 0 && parts.wideHeights == nullptr)
        return savedFileMismatch(std::move(saved), parts.width, parts.height, static_cast<long long>(parts.headerLength));
    std::vector<AfmChannel> channels;
    const int image = parts.image < 0 ? 0 : parts.image;
    const int bytesPerPixel = parts.wideHeights != nullptr ? 4 : 2;
    if (listChannels(saved, channels) == ReadStatus::Ok && static_cast<std::size_t>(image) < channels.size()) {
        const AfmChannel& channel = channels[static_cast<std::size_t>(image)];
        // The samples were written right after the header, so the image must be stated at exactly
        // headerLength, with the same lines, width and sample size. checkChannel then judges it
        // against the size of the saved file.
        if (channel.width == parts.width && channel.height == parts.height &&
            channel.dataOffset == static_cast<long long>(parts.headerLength) && channel.bytesPerPixel == bytesPerPixel &&
            checkChannel(channel, saved.size()) == ReadStatus::Ok)
            return std::string();
    }
    return "the header's image lines lie among the samples, so the saved file would not state this image";
}

// A non-null wideHeights selects the 4-byte path. False means a line buffer was missing; the
// 4-byte path has by then already written the header, so a caller must drop the sink on false, as
// both callers here do.
template <typename Sink>
bool writeParts(Sink& out, const AfmFileParts& parts)
{
    if (parts.wideHeights != nullptr) {
        out.write(parts.header, parts.header != nullptr ? parts.headerLength : 0);
        if (!writeWideLines(out, parts))
            return false;
        out.write(parts.trailer, parts.trailer != nullptr ? parts.trailerLength : 0);
        return true;
    }
    const std::size_t width = static_cast<std::size_t>(parts.width > 0 ? parts.width : 0);
    const std::size_t lineBytes = 2 * width;
    const bool filled = parts.heights == nullptr;
    // A line of heights when they are filled in, and of bytes on a
    // big-endian host; rows held in memory are written as they are.
    std::unique_ptr<std::int16_t[]> line(filled ? new (std::nothrow) std::int16_t[width > 0 ? width : 1] : nullptr);
    std::unique_ptr<unsigned char[]> bytes(LITTLE_ENDIAN_HOST ? nullptr
                                                              : new (std::nothrow) unsigned char[lineBytes > 0 ? lineBytes : 1]);
    if ((filled && line == nullptr) || (!LITTLE_ENDIAN_HOST && bytes == nullptr))
        return false;
    out.write(parts.header, parts.header != nullptr ? parts.headerLength : 0);
    for (long long i = 0; i < parts.height; ++i) {
        const std::int16_t* row = parts.heights + (filled ? 0 : static_cast<std::size_t>(i) * width);
        if (filled) {
            if (parts.fillLine)
                parts.fillLine(i, line.get());
            row = line.get();
        }
        // In memory the samples already have the file's byte order here, so a whole line goes out
        // in one write.
        if (LITTLE_ENDIAN_HOST) {
            out.write(row, lineBytes);
            continue;
        }
        for (std::size_t j = 0; j < width; ++j) {
            const auto u = static_cast<std::uint16_t>(row[j]);
            bytes[2 * j] = static_cast<unsigned char>(u & 0xFF);
            bytes[2 * j + 1] = static_cast<unsigned char>(u >> 8);
        }
        out.write(bytes.get(), lineBytes);
    }
    // A null trailer counts as empty, whatever its stated length.
    out.write(parts.trailer, parts.trailer != nullptr ? parts.trailerLength : 0);
    return true;
}

}  // namespace

// The result borrows the scan's buffers, so the scan must outlive it. An image index of 0 or more
// sends the later check through the image list, for 2-byte samples too.
AfmFileParts fileParts(const AfmScan& scan)
{
    AfmFileParts parts;
    parts.header = scan.header.data();
    parts.headerLength = scan.header.size();
    parts.width = scan.width();
    parts.height = scan.height();
    if (scan.bytesPerPixel() == 4)
        parts.wideHeights = scan.wideHeights.data();
    else
        parts.heights = scan.heights.data();
    parts.trailer = scan.trailer.data();
    parts.trailerLength = scan.trailer.size();
    parts.image = scan.image;
    return parts;
}

WriteResult writeAfm(const char* path, const AfmFileParts& parts)
{
    SafeFileWriter out(path);
    // Returning here skips commit, the step that would check the file and replace the target.
    if (!writeParts(out, parts))
        return WriteResult::failureOfErrno(ENOMEM);
    return out.commit([&parts](const char* temporary) { return savedPartsMismatch(InputFile::open(temporary), parts); });
}

std::string afmFileBytes(const AfmFileParts& parts, std::string* reason)
{
    ByteSink out;
    const std::size_t samples = static_cast<std::size_t>(parts.width > 0 ? parts.width : 0) *
                                static_cast<std::size_t>(parts.height > 0 ? parts.height : 0);
    // The exact final size, so the string need not grow while it is written: a header of 8192
    // bytes and 512 x 512 samples of 2 bytes give 532480, plus the trailer. Negative sizes count
    // as 0, as they do in the write loops.
    out.text.reserve((parts.header != nullptr ? parts.headerLength : 0) + (parts.wideHeights != nullptr ? 4 : 2) * samples +
                     (parts.trailer != nullptr ? parts.trailerLength : 0));
    std::string why = writeParts(out, parts)
                          ? savedPartsMismatch(InputFile::fromBytes(out.text.data(), out.text.size()), parts)
                          : WriteResult::failureOfErrno(ENOMEM).reason();
    // The text is moved out after the check that reads it has ended. On success *reason stays as
    // the caller had it.
    if (why.empty())
        return std::move(out.text);
    if (reason != nullptr)
        *reason = std::move(why);
    return std::string();
}

}  // namespace afm
