#include "ostrel/images/ImageAFM.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "afm/AfmFileParts.h"
#include "afm/AfmLayout.h"
#include "ostrel/images/ImageGray.h"
#include "afm/SafeFileWriter.h"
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

ImageAFM::ImageAFM(const char* name, afm::AfmInput& judged)
{
    load(name, judged);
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

void ImageAFM::load(const char* path)
{
    // A header without an offset value leaves the offset the image had.
    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::open(path), dataOffset);
    load(path, judged);
}

void ImageAFM::load(const char* name, afm::AfmInput& judged)
{
    trace("void ImageAFM::load(%s) \n", name);
    // The header was judged before the image gives up what it holds, so a
    // refused file leaves it as it was.
    lastStatus = judged.status;
    if (lastStatus == afm::ReadStatus::Ok)
        readImage(judged.input.stream(), judged.layout, judged.input.size());
}

void ImageAFM::readImage(std::FILE* f, const afm::AfmLayout& layout, long long fileSize)
{
    const int w = layout.width;
    const int h = layout.height;
    int failure = 0;
    short** fresh = newRows(w, h, &failure);
    if (fresh == nullptr) {
        lastStatus = afm::ReadStatus::OutOfMemory;
        return;
    }
    trace("... lit entete\n");
    const auto headerLength = static_cast<std::size_t>(layout.dataOffset);
    unsigned char* block = nullptr;
    bool ok = std::fseek(f, 0, SEEK_SET) == 0 && (block = readBlock(f, headerLength)) != nullptr;
    trace("... lit entete : over \n");

    // Each line of samples goes straight into its row, whatever the width.
    ok = ok && std::fseek(f, layout.dataOffset, SEEK_SET) == 0;
    for (int i = 0; ok && i < h; ++i) {
        ok = std::fread(fresh[i], 2, static_cast<std::size_t>(w), f) == static_cast<std::size_t>(w);
        fromLittleEndian(fresh[i], w);
    }

    // Further images of the file follow the first one; they are kept to be written back.
    const auto tailLength = static_cast<std::size_t>(fileSize - (layout.dataOffset + 2LL * w * h));
    unsigned char* tail = ok ? readBlock(f, tailLength) : nullptr;
    if (tail == nullptr) {
        deleteRows(fresh, h);
        delete[] block;
        // A file that ends early was cut after it was judged: it is refused
        // for that, with no byte read past its end.
        lastStatus = std::feof(f) ? afm::ReadStatus::Truncated : afm::ReadStatus::ReadError;
        return;
    }
    release();
    rows = fresh;
    width = w;
    height = h;
    delete[] header;
    header = block;
    dataOffset = layout.dataOffset;
    delete[] trailer;
    trailer = tail;
    trailerLength = tailLength;
}

namespace {

// Collects what a writer writes, for fileBytes().
struct ByteSink {
    void write(const void* bytes, std::size_t n) { text.append(static_cast<const char*>(bytes), n); }
    std::string text;
};

}  // namespace

template <typename Sink>
bool ImageAFM::writeTo(Sink& out) const
{
    const auto writeLines = [this](Sink& lines) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // The rows already hold the file's little-endian bytes.
        const std::size_t lineBytes = 2 * static_cast<std::size_t>(width > 0 ? width : 0);
        for (int i = 0; i < height; ++i)
            lines.write(rows[i], lineBytes);
        return true;
#else
        return afm::writeHeightLines(lines, width, height, [this](long long i, long long j) { return rows[i][j]; });
#endif
    };
    return afm::writeAfmParts(out, header, static_cast<std::size_t>(dataOffset), writeLines, trailer, trailerLength);
}

std::string ImageAFM::unreadableAsSaved(afm::InputFile saved) const
{
    return afm::savedFileMismatch(std::move(saved), width, height, dataOffset);
}

afm::WriteResult ImageAFM::write(const char* path) const
{
    if (rows == nullptr && static_cast<long long>(width) * height != 0)
        return afm::WriteResult::failure("the image holds no samples");
    afm::SafeFileWriter out(path);
    if (!writeTo(out))
        return afm::WriteResult::failureOfErrno(ENOMEM);
    return out.commit([this](const char* temporary) { return unreadableAsSaved(afm::InputFile::open(temporary)); });
}

std::string ImageAFM::fileBytes() const
{
    ByteSink out;
    if (rows == nullptr && static_cast<long long>(width) * height != 0)
        return std::string();
    out.text.reserve(static_cast<std::size_t>(dataOffset) + 2 * static_cast<std::size_t>(width) * height + trailerLength);
    writeTo(out);
    if (!unreadableAsSaved(afm::InputFile::fromBytes(out.text.data(), out.text.size())).empty())
        return std::string();
    return out.text;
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
