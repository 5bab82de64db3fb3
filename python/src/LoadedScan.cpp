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
LoadedScan fromInput(const std::string& name, afm::InputFile input)
{
    afm::AfmRead read = afm::readAfm(input);
    if (read.status == afm::ReadStatus::UnsupportedSampleSize) {
        // Judged as the command judges it, which reads images of 4 bytes a sample too.
        const afm::AfmRead wide = afm::readAfmImage(input, "");
        if (wide.status == afm::ReadStatus::Ok)
            throw ScanRefused(name, "its image has 4-byte samples, which the 16-bit heights of a Scan cannot hold");
        if (wide.status == afm::ReadStatus::UnsupportedSampleSize && wide.scan.image >= 0 &&
            static_cast<std::size_t>(wide.scan.image) < wide.scan.channels.size())
            throw ScanRefused(name, afm::channelRefusalReason(wide.status, wide.scan.channels[static_cast<std::size_t>(wide.scan.image)]));
        throw ScanRefused(name, afm::refusalReason(wide.status, wide.scan.layout));
    }
    if (read.status != afm::ReadStatus::Ok)
        throw ScanRefused(name, afm::refusalReason(read.status, read.scan.layout));
    return LoadedScan{name, std::move(read.scan)};
}

}  // namespace

LoadedScan LoadedScan::readFile(const std::string& path)
{
    return fromInput(path, afm::InputFile::open(path.c_str()));
}

LoadedScan LoadedScan::readBytes(const void* bytes, std::size_t size)
{
    return fromInput(MEMORY_NAME, afm::InputFile::fromBytes(bytes, size));
}

std::string LoadedScan::fileBytes(const std::vector<std::int16_t>& cleaned, std::string* reason) const
{
    afm::AfmFileParts parts;
    parts.header = scan.header.data();
    parts.headerLength = scan.header.size();
    parts.width = width();
    parts.height = height();
    parts.heights = cleaned.data();
    parts.trailer = scan.trailer.data();
    parts.trailerLength = scan.trailer.size();
    return afm::afmFileBytes(parts, reason);
}

afm::WriteResult LoadedScan::write(const std::string& path, const std::vector<std::int16_t>& cleaned) const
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
