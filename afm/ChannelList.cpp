/*
 * Turns the header text of an AFM file into a list of images and answers questions about that
 * list: whether an image fits the file, which one a name or no name picks, and how a refusal is
 * worded. The text is cut into lines once; image sections collect their raw values while
 * sensitivities are gathered from the whole text. Scales are worked out only after the last line,
 * when every sensitivity is known. An input that is not in memory is first read in growing pieces
 * until its header text is complete, then goes the same way.
 */
#include "afm/ChannelList.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "afm/AfmHeader.h"
#include "afm/DefaultInitAllocator.h"
#include "afm/AfmLayout.h"
#include "afm/HeaderLines.h"

namespace afm {

namespace {

bool startsWith(const std::string& line, const char* key)
{
    return line.compare(0, std::strlen(key), key) == 0;
}

// Compares only the first strlen(key) characters, so a longer line still matches. The casts keep
// bytes above 0x7F from reaching tolower as negative values, for which it is undefined.
bool startsWithAnyCase(const std::string& line, const char* key)
{
    const std::size_t n = std::strlen(key);
    if (line.size() < n)
        return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(line[k])) != std::tolower(static_cast<unsigned char>(key[k])))
            return false;
    return true;
}

// The text after "\@N:what:" (N one or more digits), or null.
const char* afterNumberedKey(const std::string& line, const char* what)
{
    if (!startsWith(line, "\\@"))
        return nullptr;
    std::size_t at = 2;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    // Without a digit at is still 2, which turns away keys such as "\@Sens. Zsens:". For "\@2:Z
    // scale:" at stops at 3, the colon, and the comparison below starts at 4.
    if (at == 2 || at >= line.size() || line[at] != ':')
        return nullptr;
    const std::size_t n = std::strlen(what);
    if (line.compare(at + 1, n, what) != 0)
        return nullptr;
    // Points into line's own characters, so it holds only as long as line is neither changed nor
    // destroyed.
    return line.c_str() + at + 1 + n;
}

long long numberAfter(const std::string& line, std::size_t keyLength)
{
    int value = 0;
    scanInt(line.c_str() + keyLength, &value);
    return value;
}

// "S [Height] \"Height\"": the bracketed quantity and the quoted name.
void readImageData(const char* text, AfmChannel& channel)
{
    const std::string value = text;
    const std::size_t open = value.find('[');
    // An npos from one search is passed on instead of being used as a start, so a missing bracket
    // or quote just leaves its field as it was.
    const std::size_t close = open == std::string::npos ? open : value.find(']', open);
    if (close != std::string::npos)
        channel.quantity = headerTextAsUtf8(value.substr(open + 1, close - open - 1));
    // Starting at the closing bracket keeps a quote inside the brackets from being taken for the
    // name's.
    const std::size_t from = value.find('"', close == std::string::npos ? 0 : close);
    const std::size_t to = from == std::string::npos ? from : value.find('"', from + 1);
    if (to != std::string::npos)
        channel.name = headerTextAsUtf8(value.substr(from + 1, to - from - 1));
}

// One image section as it is read, before its scale is worked out.
struct Section {
    // The Z scale and scan size stay as text because the sensitivity they depend on may stand on a
    // later line, and the sample and image sizes may too.
    AfmChannel channel;
    std::string zScale;
    std::string scanSize;
    bool stated = false;  // has a size line
};

// The line must be at least keyLength long, or substr throws; the caller has matched the key by
// then. " Down\r" gives "Down", and a value of blanks gives an empty string.
std::string trimmedValue(const std::string& line, std::size_t keyLength)
{
    std::string value = line.substr(keyLength);
    const std::size_t first = value.find_first_not_of(' ');
    const std::size_t last = value.find_last_not_of(" \r");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// Takes one line of an image section. A key that comes twice keeps its last value, and a line with
// an unknown key is passed over. Each sizeof less 1 is the key's length without its terminating
// zero.
void readSectionLine(const std::string& line, Section& section)
{
    AfmChannel& channel = section.channel;
    static const char OFFSET[] = "\\Data offset:", LENGTH[] = "\\Data length:", BYTES[] = "\\Bytes/pixel:",
                      WIDTH[] = "\\Valid data len X:", HEIGHT[] = "\\Valid data len Y:",
                      FRAME[] = "\\Frame direction:", SCAN_SIZE[] = "\\Scan Size:";
    if (startsWith(line, OFFSET)) {
        channel.dataOffset = numberAfter(line, sizeof OFFSET - 1);
    } else if (startsWith(line, LENGTH)) {
        channel.dataLength = numberAfter(line, sizeof LENGTH - 1);
    } else if (startsWith(line, BYTES)) {
        channel.bytesPerPixel = static_cast<int>(numberAfter(line, sizeof BYTES - 1));
    } else if (startsWith(line, WIDTH)) {
        channel.width = static_cast<int>(numberAfter(line, sizeof WIDTH - 1));
        // Either size line is enough for listChannels to keep the section.
        section.stated = true;
    } else if (startsWith(line, HEIGHT)) {
        channel.height = static_cast<int>(numberAfter(line, sizeof HEIGHT - 1));
        section.stated = true;
    } else if (startsWith(line, FRAME)) {
        channel.frameDirection = headerTextAsUtf8(trimmedValue(line, sizeof FRAME - 1));
    } else if (startsWithAnyCase(line, SCAN_SIZE)) {
        section.scanSize = line.substr(sizeof SCAN_SIZE - 1);
    } else if (const char* data = afterNumberedKey(line, "Image Data:")) {
        readImageData(data, channel);
    } else if (const char* z = afterNumberedKey(line, "Z scale:")) {
        section.zScale = z;
    }
}

// Whether bytes hold the whole header text: its end line, or the zero bytes after it.
bool holdsHeaderText(const ReadBuffer<unsigned char>& bytes)
{
    static const char END[] = "\\*File list end";
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    if (std::memchr(text, '\0', bytes.size()) != nullptr)
        return true;
    return std::search(text, text + bytes.size(), END, END + sizeof END - 1) != text + bytes.size();
}

}  // namespace

std::string AfmChannel::shownName(std::size_t index) const
{
    if (!name.empty())
        return name;
    if (!quantity.empty())
        return quantity;
    return "image " + std::to_string(index + 1);
}

// The match is exact, case included; any other direction gives null, which a caller must test for
// before using the text.
const char* AfmChannel::firstScannedEdge() const
{
    if (frameDirection == "Up")
        return "bottom";
    if (frameDirection == "Down")
        return "top";
    return nullptr;
}

std::vector<AfmChannel> listChannels(const void* header, std::size_t length)
{
    // The text ends at its first zero byte (the padding up to the data offset).
    const auto* bytes = static_cast<const char*>(header);
    const void* zero = bytes != nullptr ? std::memchr(bytes, '\0', length) : nullptr;
    const std::size_t textLength = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : length;

    std::vector<Section> sections;
    Sensitivities sensitivities;
    bool inImage = false;
    HeaderLines lines(bytes, textLength);
    char buffer[1024];
    // An empty line returns 0 and only the end returns -1, hence the comparison with 0. Of a line
    // longer than 1023 characters the rest is dropped.
    while (lines.next(buffer, sizeof buffer) >= 0) {
        std::string line(buffer);
        // The section title below is compared whole, so a carriage return left on it would hide
        // every image section of a file with CR LF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (startsWith(line, "\\*")) {
            if (startsWith(line, "\\*File list end"))
                break;
            // Any other section title ends the image section, so that its lines are not credited
            // to the image before it.
            inImage = line == "\\*Ciao image list";
            if (inImage)
                sections.emplace_back();
            continue;
        }
        // Noted in every section, since a sensitivity need not stand in the image section that
        // names it.
        noteSensitivity(line, sensitivities);
        if (inImage)
            readSectionLine(line, sections.back());
    }

    std::vector<AfmChannel> channels;
    for (Section& section : sections) {
        // A section with no size line is dropped, so an index into the result counts only the
        // images kept.
        if (!section.stated)
            continue;
        AfmChannel& channel = section.channel;
        channel.scale = channelScale(section.zScale, sensitivities, channel.bytesPerPixel, section.scanSize,
                                     channel.width, channel.height);
        channels.push_back(std::move(channel));
    }
    if (channels.empty()) {
        // A plain header: the image its first offset and size lines state.
        AfmLayout layout;
        // The first reader has already moved through the text, so the plain reading starts over
        // with its own.
        HeaderLines plain(bytes, textLength);
        scanAfmLayout(plain, layout);
        if (layout.hasWidth && layout.hasHeight) {
            AfmChannel channel;
            channel.dataOffset = layout.dataOffset;
            channel.width = layout.width;
            channel.height = layout.height;
            channel.bytesPerPixel = layout.bytesPerPixel != 0 ? layout.bytesPerPixel : 2;
            channel.scale.missing = "the header has no image section with scale lines";
            channels.push_back(channel);
        }
    }
    return channels;
}

ReadStatus listChannels(InputFile& input, std::vector<AfmChannel>& channels)
{
    const auto size = static_cast<std::size_t>(input.size());
    if (input.bytes() != nullptr) {
        channels = listChannels(input.bytes(), size);
        return ReadStatus::Ok;
    }
    ReadBuffer<unsigned char> text;
    // Starts with 64 KiB, or the whole file when it is smaller, and grows fourfold: 64 KiB, 256
    // KiB, 1 MiB, up to 64 MiB or the file's size.
    std::size_t probe = std::min<std::size_t>(size, 1 << 16);
    for (;;) {
        if (!resizeBuffer(text, probe))
            return ReadStatus::OutOfMemory;
        // Each round reads again from the start of the file. The stream is left after the bytes
        // read, so a later reader must seek for itself.
        if (std::fseek(input.stream(), 0, SEEK_SET) != 0 || std::fread(text.data(), 1, probe, input.stream()) != probe)
            return ReadStatus::ReadError;
        if (probe == size || probe >= (std::size_t{1} << 26) || holdsHeaderText(text))
            break;
        probe = std::min(size, 4 * probe);
    }
    channels = listChannels(text.data(), text.size());
    return ReadStatus::Ok;
}

// The order decides which reason is reported: sizes first, then bytes per sample, and the extent
// within the file only once those are sound.
ReadStatus checkChannel(const AfmChannel& channel, long long fileSize)
{
    if (channel.width <= 0 || channel.height <= 0)
        return ReadStatus::BadSize;
    if (channel.bytesPerPixel != 2 && channel.bytesPerPixel != 4)
        return ReadStatus::UnsupportedSampleSize;
    return checkImageExtent(channel.width, channel.height, channel.bytesPerPixel, channel.dataOffset, fileSize);
}

std::string channelRefusalReason(ReadStatus status, const AfmChannel& channel)
{
    if (status == ReadStatus::UnsupportedSampleSize)
        return "its samples are " + std::to_string(channel.bytesPerPixel) +
               " bytes each (\\Bytes/pixel:), and only 2 or 4 are read";
    AfmLayout size;
    size.width = channel.width;
    size.height = channel.height;
    return refusalReason(status, size);
}

int findChannel(const std::vector<AfmChannel>& channels, const std::string& name)
{
    int other = -1, others = 0;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const std::string shown = channels[k].shownName(k);
        // An exact match wins at once, even after matches in other case; of several exact ones the
        // first is taken.
        if (shown == name)
            return static_cast<int>(k);
        // Equal lengths turn the prefix test into a whole comparison. With "Height" and "height"
        // listed, "HEIGHT" counts two matches and gives -1.
        if (shown.size() == name.size() && startsWithAnyCase(shown, name.c_str())) {
            other = static_cast<int>(k);
            ++others;
        }
    }
    return others == 1 ? other : -1;
}

int defaultChannel(const std::vector<AfmChannel>& channels)
{
    // The file's order decides among the four tests: a Z sensor image listed before a "Height" one
    // is taken. Scales are looked at only when no image passes by its quantity or name.
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const AfmChannel& channel = channels[k];
        if (startsWithAnyCase(channel.quantity, "Height") || startsWithAnyCase(channel.name, "Height") ||
            startsWithAnyCase(channel.quantity, "ZSensor") || startsWithAnyCase(channel.name, "Z Sensor"))
            return static_cast<int>(k);
    }
    for (std::size_t k = 0; k < channels.size(); ++k)
        if (channels[k].scale.isHeight())
            return static_cast<int>(k);
    return channels.empty() ? -1 : 0;
}

std::string noSuchImageReason(const std::string& name, const std::vector<AfmChannel>& channels)
{
    if (channels.empty())
        return "it has no image named \"" + name + "\"; its header states none";
    return "it has no image named \"" + name + "\"; its images are " + channelNames(channels);
}

std::string channelNames(const std::vector<AfmChannel>& channels)
{
    std::string names;
    for (std::size_t k = 0; k < channels.size(); ++k)
        names += (k == 0 ? "\"" : ", \"") + channels[k].shownName(k) + "\"";
    return names;
}

}  // namespace afm
