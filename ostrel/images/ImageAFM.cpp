#include "ostrel/images/ImageAFM.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "ostrel/images/AfmLayout.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/images/SafeFileWriter.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

// Samples are little-endian in the file; swap them on a big-endian host.
static void fromLittleEndian(short* samples, int n)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (int i = 0; i < n; ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        samples[i] = static_cast<short>((u >> 8) | (u << 8));
    }
#else
    (void)samples;
    (void)n;
#endif
}

static unsigned char* copyBytes(const unsigned char* bytes, std::size_t n)
{
    if (bytes == nullptr)
        return nullptr;
    auto* copy = new (std::nothrow) unsigned char[n > 0 ? n : 1];
    if (copy != nullptr && n > 0)
        std::memcpy(copy, bytes, n);
    return copy;
}

// Reads n bytes at the current position into a new block; null on failure.
static unsigned char* readBlock(FILE* f, std::size_t n)
{
    auto* block = new (std::nothrow) unsigned char[n > 0 ? n : 1];
    if (block != nullptr && n > 0 && std::fread(block, 1, n, f) != n) {
        delete[] block;
        return nullptr;
    }
    return block;
}

ImageAFM::ImageAFM(const char* path)
{
    load(path);
}

ImageAFM::ImageAFM(const ImageAFM& source)
    : ImageGeneric<short>(source),
      header(copyBytes(source.header, static_cast<std::size_t>(source.dataOffset))),
      dataOffset(source.dataOffset),
      trailer(copyBytes(source.trailer, source.trailerLength)),
      trailerLength(source.trailer != nullptr ? source.trailerLength : 0)
{
}

ImageAFM::~ImageAFM()
{
    delete[] header;
    delete[] trailer;
}

// Opens path and judges its header; the file is left open only when accepted.
static FILE* openAndJudge(const char* path, afm::AfmLayout& layout, long long* fileSize, ReadStatus* status)
{
    FILE* f = afm::openRegularFile(path, fileSize, status);
    if (f == nullptr)
        return nullptr;
    afm::scanAfmLayout(f, layout);
    *status = afm::checkAfmLayout(layout, *fileSize);
    if (*status != ReadStatus::Ok) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

ReadStatus ImageAFM::check(const char* path)
{
    afm::AfmLayout layout;
    long long fileSize = 0;
    ReadStatus status;
    if (FILE* f = openAndJudge(path, layout, &fileSize, &status))
        std::fclose(f);
    return status;
}

void ImageAFM::load(const char* path)
{
    trace("void ImageAFM::load(%s) \n", path);
    // The header is judged before the image gives up what it holds, so a
    // refused file leaves it as it was.
    afm::AfmLayout layout;
    layout.dataOffset = dataOffset;
    long long fileSize = 0;
    FILE* f = openAndJudge(path, layout, &fileSize, &lastStatus);
    if (f == nullptr)
        return;
    readImage(f, layout, fileSize);
    std::fclose(f);
}

void ImageAFM::readImage(FILE* f, const afm::AfmLayout& layout, long long fileSize)
{
    release();
    dataOffset = layout.dataOffset;
    if (allocate(layout.width, layout.height) != 0) {
        empty(ReadStatus::OutOfMemory);
        return;
    }
    trace("... lit entete\n");
    delete[] header;
    header = nullptr;
    bool ok = std::fseek(f, 0, SEEK_SET) == 0 && (header = readBlock(f, static_cast<std::size_t>(dataOffset))) != nullptr;
    trace("... lit entete : over \n");

    // Each line of samples goes straight into its row, whatever the width.
    ok = ok && std::fseek(f, dataOffset, SEEK_SET) == 0;
    for (int i = 0; ok && i < height; ++i) {
        ok = std::fread(rows[i], 2, static_cast<std::size_t>(width), f) == static_cast<std::size_t>(width);
        fromLittleEndian(rows[i], width);
    }

    // Further images of the file follow the first one; they are kept to be written back.
    delete[] trailer;
    trailerLength = static_cast<std::size_t>(fileSize - (dataOffset + 2LL * width * height));
    trailer = ok ? readBlock(f, trailerLength) : nullptr;
    if (trailer == nullptr)
        empty(ReadStatus::ReadError);
}

void ImageAFM::empty(ReadStatus why)
{
    release();
    width = 0;
    height = 0;
    delete[] header;
    header = nullptr;
    dataOffset = 0;
    delete[] trailer;
    trailer = nullptr;
    trailerLength = 0;
    lastStatus = why;
}

bool ImageAFM::write(const char* path) const
{
    if (rows == nullptr && width * height != 0)
        return false;
    SafeFileWriter out(path);
    if (out.file() == nullptr)
        return false;
    out.write(header, header != nullptr ? static_cast<std::size_t>(dataOffset) : 0);
    const std::size_t lineBytes = 2 * static_cast<std::size_t>(width > 0 ? width : 0);
    unsigned char* line = new (std::nothrow) unsigned char[lineBytes > 0 ? lineBytes : 1];
    if (line == nullptr)
        return false;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const auto u = static_cast<std::uint16_t>(rows[i][j]);
            line[2 * j] = static_cast<unsigned char>(u & 0xFF);
            line[2 * j + 1] = static_cast<unsigned char>(u >> 8);
        }
        out.write(line, lineBytes);
    }
    delete[] line;
    out.write(trailer, trailer != nullptr ? trailerLength : 0);
    return out.commit();
}

ImageGray* ImageAFM::toImageGray(int gw, int gh)
{
    trace("ImageGray* ImageAFM::toImageGray(int gw,int gh) \n");
    if (rows == nullptr || width <= 0 || height <= 0 || gw <= 0 || gh <= 0)
        return nullptr;
    ImageGray* gray = new ImageGray(gw, gh);
    if (!gray->hasRows()) {
        delete gray;
        return nullptr;
    }
    for (int i = 0; i < gh; ++i) {
        unsigned char* out = gray->getRow(i);
        for (int j = 0; j < gw; ++j) {
            const short v = scaledSample(j, i, gw, gh);
            out[j] = static_cast<unsigned char>(static_cast<int>((v + 32768) * 255.0 / 65535.0));
        }
    }
    return gray;
}

}  // namespace ostrel
