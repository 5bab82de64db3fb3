#include "ostrel/images/ImageGray.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "afm/AfmHeader.h"
#include "afm/SafeFileWriter.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

static const char PNM_COMMENT[] = "# Greyscale Image * https://afm-cleaning.example.org/\n";

ImageGray::ImageGray(int width, int height)
{
    allocate(width, height);
}

ImageGray::ImageGray(const char* path)
{
    trace("... %s \n", path);
    afm::InputFile input = afm::InputFile::open(path);
    adopt(parse(input));
}

ImageGray::ImageGray(const char* name, const PnmPicture& picture)
{
    trace("... %s \n", name);
    adopt(picture);
}

namespace {

// The header as the reader sees it: the magic line, comment lines, the size
// line, the maximum-value line. 0 when all were there, 1 when the file ended.
struct PnmHeader {
    int width = 0;
    int height = 0;
    bool sizeFound = false;
};

int readPnmHeader(FILE* f, PnmHeader& header)
{
    char line[1024];
    header.sizeFound = false;
    if (std::fgets(line, sizeof line, f) == nullptr)  // the magic, not examined
        return 1;
    do {
        if (std::fgets(line, sizeof line, f) == nullptr)
            return 1;
    } while (line[0] == '#');
    const char* rest = afm::scanInt(line, &header.width);
    header.sizeFound = rest != nullptr;
    if (rest != nullptr)
        afm::scanInt(rest, &header.height);
    if (std::fgets(line, sizeof line, f) == nullptr)  // the maximum value, not used
        return 1;
    return 0;
}

// Whether a header read from a file of fileSize bytes describes a picture that
// can be read. Every sample takes at least one digit and one separator, so a
// header promising more samples than the file can hold is refused before
// anything is allocated.
afm::ReadStatus judgePnmHeader(int complete, const PnmHeader& header, long long fileSize)
{
    if (complete != 0 || !header.sizeFound)
        return afm::ReadStatus::PnmNoSize;
    if (header.width <= 0 || header.height <= 0)
        return afm::ReadStatus::BadSize;
    if (static_cast<long long>(header.width) * header.height > (fileSize + 1) / 2)
        return afm::ReadStatus::PnmTooFewSamples;
    return afm::ReadStatus::Ok;
}

// Reads n decimal numbers and stores their low 8 bits in out.
afm::ReadStatus readPnmSamples(FILE* f, std::size_t n, unsigned char* out)
{
    for (std::size_t k = 0; k < n; ++k) {
        long v;
        const int got = std::fscanf(f, "%ld", &v);
        if (got != 1)
            return got == EOF ? afm::ReadStatus::PnmTooFewSamples : afm::ReadStatus::PnmNotANumber;
        out[k] = static_cast<unsigned char>(static_cast<unsigned long>(v) & 0xFF);
    }
    return afm::ReadStatus::Ok;
}

// Collects what a writer writes, for fileBytes().
struct ByteSink {
    void write(const void* bytes, std::size_t n) { text.append(static_cast<const char*>(bytes), n); }
    std::string text;
};

}  // namespace

PnmPicture ImageGray::parse(afm::InputFile& input)
{
    PnmPicture picture;
    picture.status = input.status();
    if (picture.status != afm::ReadStatus::Ok)
        return picture;
    PnmHeader header;
    picture.status = judgePnmHeader(readPnmHeader(input.stream(), header), header, input.size());
    if (picture.status != afm::ReadStatus::Ok)
        return picture;
    // The judging bounds the count by the input's size, so it fits in memory terms.
    const std::size_t n = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
    try {
        picture.samples.resize(n);
    } catch (const std::bad_alloc&) {
        picture.status = afm::ReadStatus::OutOfMemory;
        return picture;
    }
    picture.status = readPnmSamples(input.stream(), n, picture.samples.data());
    if (picture.status != afm::ReadStatus::Ok) {
        picture.samples.clear();
        return picture;
    }
    picture.width = header.width;
    picture.height = header.height;
    return picture;
}

void ImageGray::adopt(const PnmPicture& picture)
{
    lastStatus = picture.status;
    if (lastStatus != afm::ReadStatus::Ok)
        return;
    if (picture.samples.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) ||
        allocate(picture.width, picture.height) != 0) {
        release();
        width = 0;
        height = 0;
        lastStatus = afm::ReadStatus::OutOfMemory;
        return;
    }
    const unsigned char* from = picture.samples.data();
    for (int i = 0; i < height; ++i, from += width)
        std::memcpy(getRow(i), from, static_cast<std::size_t>(width));
}

template <typename Sink>
bool ImageGray::writeTo(Sink& out) const
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%d %d\n", width, height);
    out.write("P2\n", 3);
    out.write(PNM_COMMENT, std::strlen(PNM_COMMENT));
    out.write(text, static_cast<std::size_t>(n));
    out.write("255\n", 4);
    // Four characters a sample, right-aligned in three columns, one long line.
    const std::size_t lineLength = 4 * static_cast<std::size_t>(width > 0 ? width : 0);
    const std::unique_ptr<char[]> line(new (std::nothrow) char[lineLength + 1]);
    if (line == nullptr)
        return false;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j)
            std::snprintf(line.get() + 4 * static_cast<std::size_t>(j), 5, "%3d ", getRow(i)[j]);
        out.write(line.get(), lineLength);
    }
    out.write("\n", 1);
    return true;
}

afm::WriteResult ImageGray::write(const char* path) const
{
    trace("... writing \n");
    afm::SafeFileWriter out(path);
    const bool noSamples = !hasRows() && static_cast<long long>(width) * height != 0;
    if (out.file() == nullptr || noSamples) {
        std::perror("I/O er");
        return noSamples ? afm::WriteResult::failure("the picture holds no samples") : out.commit();
    }
    trace("... writing \n");
    if (!writeTo(out))
        return afm::WriteResult::failureOfErrno(ENOMEM);
    return out.commit();
}

std::string ImageGray::fileBytes() const
{
    ByteSink out;
    if (!hasRows() && static_cast<long long>(width) * height != 0)
        return std::string();
    writeTo(out);
    return out.text;
}

void ImageGray::rescale(int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || !hasRows() || width <= 0 || height <= 0)
        return;
    afm::ReadBuffer<unsigned char> oldSamples;
    oldSamples.swap(samples);
    const int oldWidth = width;
    const int oldHeight = height;
    if (allocate(newWidth, newHeight) != 0) {
        samples.swap(oldSamples);
        held = true;
        width = oldWidth;
        height = oldHeight;
        return;
    }
    // The steps are rounded to single precision; each product is taken with
    // that step exactly and truncated toward zero.
    const float sx = static_cast<float>(static_cast<double>(oldWidth) / newWidth);
    const float sy = static_cast<float>(static_cast<double>(oldHeight) / newHeight);
    for (int i = 0; i < newHeight; ++i) {
        const int oi = static_cast<int>(i * static_cast<double>(sy));
        const unsigned char* from =
            oldSamples.data() + static_cast<std::size_t>(oi < oldHeight ? oi : oldHeight - 1) * static_cast<std::size_t>(oldWidth);
        unsigned char* to = getRow(i);
        for (int j = 0; j < newWidth; ++j) {
            const int oj = static_cast<int>(j * static_cast<double>(sx));
            to[j] = from[oj < oldWidth ? oj : oldWidth - 1];
        }
    }
}

}  // namespace ostrel
