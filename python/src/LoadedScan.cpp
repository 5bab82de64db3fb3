/*
 * Reads an AFM file or a block of bytes into a scan, and turns that scan with new heights back
 * into file bytes. Both ways in meet in fromInput, which throws ScanRefused unless the reader
 * reports Ok. On the way out, write takes its bytes from fileBytes and starts the file writer only
 * when there are some.
 */
#include "python/src/LoadedScan.h"

#include <utility>

#include "afm/AfmFileParts.h"
#include "afm/AfmLayout.h"
#include "afm/AfmRead.h"
#include "afm/ChannelList.h"
#include "afm/InputFile.h"
#include "afm/SafeFileWriter.h"
#include "python/src/ScanRefused.h"

namespace afmpython {

namespace {

const char MEMORY_NAME[] = "<bytes>";

// The scan an input holds, judged and read by the AFM reader the command reads it with.
LoadedScan fromInput(const std::string& name, afm::InputFile input, const std::string& channel)
{
    // The image the command reads: the one named, else the first height image; 2 or 4 bytes a sample.
    afm::AfmRead read = afm::readAfmImage(input, channel);
    if (read.status == afm::ReadStatus::NoSuchImage)
        throw ScanRefused(name, afm::noSuchImageReason(channel, read.scan.channels));
    // The image index can be negative, so it is tested before the cast and the lookup; without a
    // valid index the general reason below is used.
    if (read.status == afm::ReadStatus::UnsupportedSampleSize && read.scan.image >= 0 &&
        static_cast<std::size_t>(read.scan.image) < read.scan.channels.size())
        throw ScanRefused(name, afm::channelRefusalReason(read.status, read.scan.channels[static_cast<std::size_t>(read.scan.image)]));
    if (read.status != afm::ReadStatus::Ok)
        throw ScanRefused(name, afm::refusalReason(read.status, read.scan.layout));
    return LoadedScan{name, std::move(read.scan)};
}

}  // namespace

LoadedScan LoadedScan::readFile(const std::string& path, const std::string& channel)
{
    return fromInput(path, afm::InputFile::open(path.c_str()), channel);
}

LoadedScan LoadedScan::readBytes(const void* bytes, std::size_t size, const std::string& channel)
{
    return fromInput(MEMORY_NAME, afm::InputFile::fromBytes(bytes, size), channel);
}

std::string LoadedScan::fileBytes(const std::vector<std::int32_t>& cleaned, std::string* reason) const
{
    afm::AfmFileParts parts = afm::fileParts(scan);
    std::vector<std::int16_t> narrow;
    if (scan.bytesPerPixel() == 4) {
        // Only a pointer goes into parts, with no length, so cleaned must hold width x height
        // samples.
        parts.wideHeights = cleaned.data();
    } else {
        // Nothing is clamped here: the caller must pass values within -32768..32767. narrow is
        // declared outside the branch because parts points into it until afmFileBytes returns.
        narrow.assign(cleaned.begin(), cleaned.end());
        parts.heights = narrow.data();
    }
    return afm::afmFileBytes(parts, reason);
}

afm::WriteResult LoadedScan::write(const std::string& path, const std::vector<std::int32_t>& cleaned) const
{
    std::string reason;
    const std::string bytes = fileBytes(cleaned, &reason);
    if (bytes.empty())
        return afm::WriteResult::failure(reason);
    afm::SafeFileWriter out(path.c_str());
    out.write(bytes.data(), bytes.size());
    return out.commit();
}

}  // namespace afmpython
