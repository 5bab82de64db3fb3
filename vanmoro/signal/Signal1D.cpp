/*
 * Manages the sample array and flags of a signal and gives bounds-checked access to single
 * samples. Construction and assignment go through copyFrom, which either empties the signal
 * through release or fills it, so the flags, sizes and buffers change together. The readers below
 * work on real parts only.
 */
#include "vanmoro/signal/Signal1D.h"

#include <cstring>
#include <new>

namespace vanmoro {

Signal1D::Signal1D()
    : width(0), height(0), count(0), samples(nullptr), empty(1), loaded(0), lastStatus(afm::ReadStatus::Ok),
      lastError(0)
{
}

Signal1D::Signal1D(unsigned count)
    : width(0), height(0), count(count), samples(new ComplexF[count]), empty(0), loaded(0),
      lastStatus(afm::ReadStatus::Ok), lastError(0)
{
}

// Delegating first makes the signal empty, so copyFrom finds valid members and allocates its own
// array.
Signal1D::Signal1D(const Signal1D& other) : Signal1D()
{
    copyFrom(other);
}

Signal1D& Signal1D::operator=(const Signal1D& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

Signal1D::~Signal1D()
{
    release();
}

void Signal1D::release()
{
    samples.reset();
    // Swapping with a temporary gives up the storage itself, not just the contents; lastStatus and
    // lastError stay as they were.
    afm::ReadBuffer<unsigned char>().swap(header);
    afm::ReadBuffer<unsigned char>().swap(trailer);
    empty = 1;
    loaded = 0;
    count = 0;
    width = 0;
    height = 0;
}

void Signal1D::copyFrom(const Signal1D& other)
{
    if (this == &other)
        return;
    if (other.empty != 0) {
        release();
        return;
    }
    // An array of equal count is overwritten in place, so pointers from data() survive such a
    // copy.
    if (empty != 0 || count != other.count) {
        samples.reset(new ComplexF[other.count]);
    }
    count = other.count;
    height = other.height;
    width = other.width;
    empty = 0;
    loaded = other.loaded;
    if (count > 0)
        std::memcpy(samples.get(), other.samples.get(), count * sizeof(ComplexF));
    // Fresh copies: an empty block holds no storage, and has no address.
    afm::ReadBuffer<unsigned char>(other.header).swap(header);
    afm::ReadBuffer<unsigned char>(other.trailer).swap(trailer);
}

// Each index is read before it is written, so a or b may be this signal itself.
void Signal1D::setRealDifference(const Signal1D& a, const Signal1D& b)
{
    for (unsigned i = 0; i < count; ++i)
        samples[i].re = static_cast<float>(static_cast<double>(a.samples[i].re) - b.samples[i].re);
}

void Signal1D::setSample(unsigned k, ComplexF value)
{
    if (k < count)
        samples[k] = value;
}

float Signal1D::sampleAt(unsigned row, unsigned column, unsigned columnSpan, unsigned rowSpan) const
{
    if (row >= height || column >= width || columnSpan == 0 || rowSpan == 0)
        return 0.0f;
    // Products in 64 bits: (width - 1) * column may exceed 32 bits for a wide image.
    unsigned c = static_cast<unsigned>(static_cast<std::uint64_t>(width - 1) * column / columnSpan);
    unsigned r = static_cast<unsigned>(static_cast<std::uint64_t>(height - 1) * row / rowSpan);
    // A column beyond columnSpan scales past the last one: 300 in that example gives 601, held at
    // 511.
    if (c >= width)
        c = width - 1;
    if (r >= height)
        r = height - 1;
    return samples[static_cast<std::uint64_t>(r) * width + c].re;
}

float Signal1D::minimum() const
{
    if (count == 0 || samples == nullptr)
        return 0.0f;
    // A NaN here fails every comparison and is returned; later NaNs are skipped.
    float lowest = samples[0].re;
    for (unsigned i = 1; i < count; ++i) {
        if (samples[i].re < lowest)
            lowest = samples[i].re;
    }
    return lowest;
}

float Signal1D::maximum() const
{
    if (count == 0 || samples == nullptr)
        return 0.0f;
    float highest = samples[0].re;
    for (unsigned i = 0; i < count; ++i) {
        if (samples[i].re > highest)
            highest = samples[i].re;
    }
    return highest;
}

}  // namespace vanmoro
