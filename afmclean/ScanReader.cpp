/*
 * Reads one scan from a single opening of its file, with refusals and failures returned as a
 * ScanProblem. The header is judged first; the two helpers then compare its offsets and lengths
 * with its own text and with the file size, and only after that is the image loaded and digested.
 * Both helpers rewind the shared stream themselves and move its position, so they can be called
 * wherever it stands.
 */
#include "afmclean/ScanReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "afm/AfmHeader.h"
#include "afm/AfmRead.h"
#include "afm/ChannelList.h"
#include "afm/HeaderLines.h"
#include "afmclean/Sha256.h"

namespace afmclean {

namespace {

const char IMAGE_OFFSET_KEY[] = "\\Data offset:";
const char IMAGE_LENGTH_KEY[] = "\\Data length:";

}  // namespace

// Pairs an offset line with the next length line and keeps the largest sum, so the images may be
// listed in any order. With offsets 8192 and 139264 and lengths of 131072 each, the sums are
// 139264 and 270336, and 270336 is returned.
long long statedImagesEnd(std::FILE* f, long long dataOffset)
{
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return -1;
    afm::HeaderLines lines(f);
    char line[afm::AFM_LINE_SIZE];
    long long end = -1;
    int offset = -1;  // of the image section being read
    const std::size_t offsetLength = std::strlen(IMAGE_OFFSET_KEY), lengthLength = std::strlen(IMAGE_LENGTH_KEY);
    // The position is tested before a line is read, so that reading stops at the data offset and
    // samples are not parsed as text.
    while (std::ftell(f) < dataOffset && lines.next(line, sizeof line) >= 0) {
        int value = 0;
        if (afm::beginsWithKey(line, IMAGE_OFFSET_KEY, offsetLength)) {
            offset = afm::scanInt(line + offsetLength, &value) != nullptr ? value : -1;
        } else if (offset >= 0 && afm::beginsWithKey(line, IMAGE_LENGTH_KEY, lengthLength)) {
            if (afm::scanInt(line + lengthLength, &value) != nullptr && value >= 0)
                end = std::max(end, static_cast<long long>(offset) + value);
            // An offset serves one length only, so a second length line in the same section adds
            // no end.
            offset = -1;
        }
    }
    return end;
}

long long keyLinesEnd(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return -1;
    afm::HeaderLines lines(f);
    int value = 0;
    for (const char* key : {"\\Data offset:", "\\Valid data len X:", "\\Valid data len Y:"})
        if (!afm::readIntAfterKey(lines, key, &value))
            return -1;
    return std::ftell(f);
}

ScanProblem readScan(const std::string& path, const std::string& channel, ReadScan& scan)
{
    afm::InputFile input = afm::InputFile::open(path.c_str());
    if (input.status() == afm::ReadStatus::CannotOpen)
        return {Outcome::Failed, std::string("it cannot be opened: ") + std::strerror(input.openError())};
    afm::AfmInput judged = afm::judgeAfm(std::move(input));
    // The sample size is judged for the image read, below.
    if (judged.status != afm::ReadStatus::Ok && judged.status != afm::ReadStatus::UnsupportedSampleSize)
        return {Outcome::Refused, afm::refusalReason(judged.status, judged.layout)};

    const long long keysEnd = keyLinesEnd(judged.input.stream());
    // Key lines that run to byte 1200 with a data offset of 1024 are refused; equality passes,
    // since the samples then start right after the text.
    if (keysEnd > judged.layout.dataOffset)
        return {Outcome::Refused, "its data offset (" + std::to_string(judged.layout.dataOffset) +
                                      ") lies inside its header text, whose size and offset lines run to byte " +
                                      std::to_string(keysEnd) +
                                      ": the samples read would be header text, and the cleaned samples would "
                                      "overwrite it"};
    const long long size = judged.input.size();
    const long long end = statedImagesEnd(judged.input.stream(), judged.layout.dataOffset);
    // An end of -1 means that no length was stated, and then neither size check applies. Otherwise
    // the size must match exactly: 270338 bytes against an end of 270336 is refused as 2 bytes
    // longer.
    if (end >= 0 && size > end)
        return {Outcome::Refused, "the file is " + std::to_string(size - end) +
                                      " bytes longer than the images its header states (they end at byte " +
                                      std::to_string(end) +
                                      "), so the header does not describe this file and the heights read would "
                                      "be wrong; a text transfer that converts line endings, for one, adds such "
                                      "bytes and shifts the samples"};
    if (end >= 0 && size < end)
        return {Outcome::Refused, "the file ends " + std::to_string(end - size) +
                                      " bytes before the end of the last image its header states"};
    afm::AfmRead read = afm::readAfmImage(judged.input, channel);
    if (read.status == afm::ReadStatus::OutOfMemory)
        return {Outcome::Failed, afm::refusalReason(read.status, read.scan.layout)};
    if (read.status == afm::ReadStatus::NoSuchImage)
        return {Outcome::Refused, afm::noSuchImageReason(channel, read.scan.channels)};
    if (read.status == afm::ReadStatus::UnsupportedSampleSize && read.scan.image >= 0 &&
        static_cast<std::size_t>(read.scan.image) < read.scan.channels.size())
        return {Outcome::Refused,
                afm::channelRefusalReason(read.status, read.scan.channels[static_cast<std::size_t>(read.scan.image)])};
    if (read.status != afm::ReadStatus::Ok)
        return {Outcome::Refused, afm::refusalReason(read.status, read.scan.layout)};
    // The caller's scan is first written here, after the last refusal, so a problem returned above
    // leaves it as it was.
    scan.scan = std::move(read.scan);

    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the heights are digested as the file stores them");
    // The digest of the bytes read, which are the file's: header, the first
    // image's heights as stored (little-endian, as on this host), further images.
    const afm::AfmScan& parts = scan.scan;
    Sha256 digest;
    digest.add(parts.header.data(), parts.header.size());
    digest.add(parts.heights.data(), 2 * parts.heights.size());
    digest.add(parts.wideHeights.data(), 4 * parts.wideHeights.size());
    digest.add(parts.trailer.data(), parts.trailer.size());
    scan.sha256 = digest.hex();
    // The default outcome is Refused even on success, so callers must test for an empty reason and
    // not the outcome.
    return {};
}

}  // namespace afmclean
