// Reading an AFM file straight into a signal, and making one from heights in memory.
#include <cstdint>
#include <cstdio>
#include <new>

#include "afm/AfmLayout.h"
#include "vanmoro/signal/Signal1D.h"

namespace vanmoro {

namespace {

// Heights are converted in slices, so that no temporary as large as the image
// is needed and no 16-bit buffer is sized from unchecked header values.
constexpr std::size_t SLICE_SAMPLES = 16384;

// Reads n little-endian signed 16-bit heights at the current position into
// out as (height, 0); false on a short read.
bool readHeights(FILE* f, ComplexF* out, std::size_t n)
{
    unsigned char bytes[2 * SLICE_SAMPLES];
    for (std::size_t done = 0; done < n;) {
        const std::size_t slice = n - done < SLICE_SAMPLES ? n - done : SLICE_SAMPLES;
        if (std::fread(bytes, 2, slice, f) != slice)
            return false;
        for (std::size_t k = 0; k < slice; ++k) {
            const auto raw = static_cast<std::uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
            out[done + k] = ComplexF(static_cast<float>(static_cast<std::int16_t>(raw)), 0.0f);
        }
        done += slice;
    }
    return true;
}

// Reads the first length bytes of the file; null for length 0 or on failure
// (*ok tells which).
unsigned char* readHeaderBlock(FILE* f, unsigned length, bool* ok)
{
    *ok = true;
    if (length == 0)
        return nullptr;
    auto* block = new (std::nothrow) unsigned char[length];
    if (block == nullptr || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(block, 1, length, f) != length) {
        delete[] block;
        *ok = false;
        return nullptr;
    }
    return block;
}

}  // namespace

void Signal1D::load(const char* path)
{
    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::open(path));  // D, X and Y start at 0
    load(judged);
}

void Signal1D::load(afm::AfmInput& judged)
{
    lastStatus = judged.status;
    if (lastStatus != afm::ReadStatus::Ok)
        return;
    std::FILE* f = judged.input.stream();
    const afm::AfmLayout& layout = judged.layout;

    // Everything is read into new storage first: the signal changes only once
    // the whole image has been read.
    const auto x = static_cast<unsigned>(layout.width);
    const auto y = static_cast<unsigned>(layout.height);
    const auto d = static_cast<unsigned>(layout.dataOffset);
    const std::size_t n = static_cast<std::size_t>(x) * y;
    bool headerOk = false;
    unsigned char* block = readHeaderBlock(f, d, &headerOk);
    ComplexF* values = headerOk ? new (std::nothrow) ComplexF[n] : nullptr;
    bool ok = values != nullptr && std::fseek(f, d, SEEK_SET) == 0 && readHeights(f, values, n);
    // Further images of the file follow the first one; they are kept to be written back.
    const auto tailLength = static_cast<std::size_t>(judged.input.size() - (static_cast<long long>(d) + 2LL * n));
    unsigned char* tail = nullptr;
    bool tailMade = true;
    if (ok && tailLength > 0) {
        tail = new (std::nothrow) unsigned char[tailLength];
        tailMade = tail != nullptr;
        ok = tailMade && std::fread(tail, 1, tailLength, f) == tailLength;
    }
    if (!ok) {
        // A file that ends early was cut after it was judged (a short read of
        // the samples is that, not a lack of memory for the further images).
        lastStatus = headerOk && (values == nullptr || !tailMade) ? afm::ReadStatus::OutOfMemory
                     : std::feof(f)                               ? afm::ReadStatus::Truncated
                                                                  : afm::ReadStatus::ReadError;
        delete[] block;
        delete[] values;
        delete[] tail;
        return;
    }
    adoptImage(values, x, y, block, d, tail, tailLength);
}

void Signal1D::loadHeights(const float* heights, unsigned width, unsigned height)
{
    const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
    if (n == 0 || n > UINT32_MAX) {
        lastStatus = n == 0 ? afm::ReadStatus::BadSize : afm::ReadStatus::TooLarge;
        return;
    }
    auto* values = new (std::nothrow) ComplexF[n];
    if (values == nullptr) {
        lastStatus = afm::ReadStatus::OutOfMemory;
        return;
    }
    for (std::uint64_t k = 0; k < n; ++k)
        values[k] = ComplexF(heights[k], 0.0f);
    adoptImage(values, width, height, nullptr, 0);
}

// Replaces whatever the signal held by an image it now owns.
void Signal1D::adoptImage(ComplexF* values, unsigned imageWidth, unsigned imageHeight, unsigned char* block,
                          unsigned blockLength, unsigned char* tail, std::size_t tailLength)
{
    release();
    width = imageWidth;
    height = imageHeight;
    count = imageWidth * imageHeight;
    samples = values;
    header = block;
    headerLength = blockLength;
    trailer = tail;
    trailerLength = tailLength;
    empty = 0;
    loaded = 1;
    lastStatus = afm::ReadStatus::Ok;
}

}  // namespace vanmoro
