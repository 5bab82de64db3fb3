/*
 * Copies one image's samples out of a whole file held in memory as doubles, or writes them back in
 * place, after checking that the image lies within the file.
 */
#include "afm/ChannelSamples.h"

#include "afm/ChannelList.h"
#include "afm/SampleCodec.h"

namespace afm {

std::vector<double> channelHeights(const unsigned char* file, std::size_t size, const AfmChannel& channel)
{
    // This check must come first: the product of the sizes and the offset into file rely on it. A
    // refused image gives an empty vector.
    if (checkChannel(channel, static_cast<long long>(size)) != ReadStatus::Ok)
        return std::vector<double>();
    std::vector<double> heights(static_cast<std::size_t>(channel.width) * static_cast<std::size_t>(channel.height));
    decodeSamples(file + channel.dataOffset, heights.size(), channel.bytesPerPixel, heights.data());
    return heights;
}

bool replaceChannelSamples(unsigned char* file, std::size_t size, const AfmChannel& channel, const double* heights,
                           unsigned* clipped)
{
    if (checkChannel(channel, static_cast<long long>(size)) != ReadStatus::Ok)
        return false;
    const std::size_t count = static_cast<std::size_t>(channel.width) * static_cast<std::size_t>(channel.height);
    encodeSamples(heights, count, channel.bytesPerPixel, file + channel.dataOffset, clipped);
    return true;
}

}  // namespace afm
