// Reading an AFM file into a signal through the AFM reader, and making one
// from heights in memory.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "afm/AfmRead.h"
#include "vanmoro/signal/Signal1D.h"

namespace vanmoro {

void Signal1D::load(const char* path)
{
    afm::InputFile input = afm::InputFile::open(path);
    adoptScan(afm::readAfm(input));  // D, X and Y start at 0
    lastError = lastStatus == afm::ReadStatus::CannotOpen ? input.openError() : 0;
}

void Signal1D::load(afm::AfmInput& judged)
{
    adoptScan(afm::readAfm(judged));
    lastError = lastStatus == afm::ReadStatus::CannotOpen ? judged.input.openError() : 0;
}

void Signal1D::adoptScan(afm::AfmRead read)
{
    // Everything is read into new storage first: the signal changes only once
    // the whole image has been read.
    lastStatus = read.status;
    if (lastStatus != afm::ReadStatus::Ok)
        return;
    afm::AfmScan& scan = read.scan;
    const std::size_t n = scan.heights.size();
    std::unique_ptr<ComplexF[]> values(new (std::nothrow) ComplexF[n]);
    if (values == nullptr) {
        lastStatus = afm::ReadStatus::OutOfMemory;
        return;
    }
    const std::int16_t* heights = scan.heights.data();
    for (std::size_t k = 0; k < n; ++k)
        values[k] = ComplexF(static_cast<float>(heights[k]), 0.0f);
    adoptImage(std::move(values), static_cast<unsigned>(scan.width()), static_cast<unsigned>(scan.height()),
               std::move(scan.header), std::move(scan.trailer));
}

void Signal1D::loadHeights(const float* heights, unsigned width, unsigned height)
{
    const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
    lastError = 0;
    if (n == 0 || n > UINT32_MAX) {
        lastStatus = n == 0 ? afm::ReadStatus::BadSize : afm::ReadStatus::TooLarge;
        return;
    }
    std::unique_ptr<ComplexF[]> values(new (std::nothrow) ComplexF[n]);
    if (values == nullptr) {
        lastStatus = afm::ReadStatus::OutOfMemory;
        return;
    }
    for (std::uint64_t k = 0; k < n; ++k)
        values[k] = ComplexF(heights[k], 0.0f);
    adoptImage(std::move(values), width, height, afm::ReadBuffer<unsigned char>(), afm::ReadBuffer<unsigned char>());
}

// Replaces whatever the signal held by an image it now owns.
void Signal1D::adoptImage(std::unique_ptr<ComplexF[]> values, unsigned imageWidth, unsigned imageHeight,
                          afm::ReadBuffer<unsigned char> block, afm::ReadBuffer<unsigned char> tail)
{
    release();
    width = imageWidth;
    height = imageHeight;
    count = imageWidth * imageHeight;
    samples = std::move(values);
    header = std::move(block);
    trailer = std::move(tail);
    empty = 0;
    loaded = 1;
    lastStatus = afm::ReadStatus::Ok;
}

}  // namespace vanmoro
