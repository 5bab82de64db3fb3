#include "python/src/LoadedScan.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "afm/AfmFileParts.h"
#include "afm/AfmLayout.h"
#include "afm/InputFile.h"
#include "afm/SafeFileWriter.h"
#include "ostrel/images/ImageAFM.h"
#include "python/src/ScanRefused.h"

namespace afmpython {

namespace {

const char MEMORY_NAME[] = "<bytes>";

// The scan an input holds, judged and read as the command reads it.
LoadedScan fromInput(const std::string& name, afm::InputFile input)
{
    afm::AfmInput judged = afm::judgeAfm(std::move(input));
    afm::ReadStatus status = judged.status;
    ostrel::ImageAFM image;
    if (status == afm::ReadStatus::Ok) {
        image.load(name.c_str(), judged);
        status = image.status();
    }
    if (status != afm::ReadStatus::Ok)
        throw ScanRefused(name, afm::refusalReason(status, judged.layout));
    LoadedScan scan;
    scan.path = name;
    scan.width = image.getWidth();
    scan.height = image.getHeight();
    const auto* header = reinterpret_cast<const char*>(image.getHeader());
    scan.header.assign(header, header != nullptr ? static_cast<std::size_t>(image.getDataOffset()) : 0);
    const auto* trailer = reinterpret_cast<const char*>(image.getTrailer());
    scan.trailer.assign(trailer, trailer != nullptr ? image.getTrailerLength() : 0);
    scan.heights.resize(static_cast<std::size_t>(scan.width) * scan.height);
    for (int i = 0; i < scan.height; ++i)
        std::copy_n(image.getRow(i), scan.width, scan.heights.begin() + static_cast<std::ptrdiff_t>(i) * scan.width);
    return scan;
}

// Collects what the parts writer writes.
struct ByteSink {
    void write(const void* bytes, std::size_t n) { text.append(static_cast<const char*>(bytes), n); }
    std::string text;
};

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
    ByteSink out;
    out.text.reserve(header.size() + 2 * cleaned.size() + trailer.size());
    const auto lines = [&](ByteSink& sink) {
        return afm::writeHeightLines(sink, width, height, [&](long long i, long long j) {
            return cleaned[static_cast<std::size_t>(i * width + j)];
        });
    };
    afm::writeAfmParts(out, reinterpret_cast<const unsigned char*>(header.data()), header.size(), lines,
                       reinterpret_cast<const unsigned char*>(trailer.data()), trailer.size());
    const std::string mismatch = afm::savedFileMismatch(
        afm::InputFile::fromBytes(out.text.data(), out.text.size()), width, height,
        static_cast<long long>(header.size()));
    if (!mismatch.empty()) {
        *reason = mismatch;
        return std::string();
    }
    return out.text;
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
