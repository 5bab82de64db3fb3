#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace afm {

// Writes an AFM file's parts to out in their order: the header block as it
// was read, the lines of samples (writeLines(out) writes them, false when it
// could not), then the further images of the file as they were read. Sink
// has write(bytes, n).
template <typename Sink, typename WriteLines>
bool writeAfmParts(Sink& out, const unsigned char* header, std::size_t headerLength, WriteLines writeLines,
                   const unsigned char* trailer, std::size_t trailerLength)
{
    out.write(header, header != nullptr ? headerLength : 0);
    if (!writeLines(out))
        return false;
    out.write(trailer, trailer != nullptr ? trailerLength : 0);
    return true;
}

// Lines of width signed 16-bit little-endian samples, heightAt(i, j) giving
// row i, column j. False when no line buffer could be had.
template <typename Sink, typename HeightAt>
bool writeHeightLines(Sink& out, long long width, long long height, HeightAt heightAt)
{
    const std::size_t lineBytes = 2 * static_cast<std::size_t>(width > 0 ? width : 0);
    unsigned char* line = new (std::nothrow) unsigned char[lineBytes > 0 ? lineBytes : 1];
    if (line == nullptr)
        return false;
    for (long long i = 0; i < height; ++i) {
        for (long long j = 0; j < width; ++j) {
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(heightAt(i, j)));
            line[2 * static_cast<std::size_t>(j)] = static_cast<unsigned char>(u & 0xFF);
            line[2 * static_cast<std::size_t>(j) + 1] = static_cast<unsigned char>(u >> 8);
        }
        out.write(line, lineBytes);
    }
    delete[] line;
    return true;
}

}  // namespace afm
