#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "afm/AfmChannel.h"
#include "afm/InputFile.h"
#include "afm/ReadStatus.h"

namespace afm {

// Every image of an AFM file in its order, each from its own "\*Ciao image
// list" section of the header (bytes [header, header + length), the text
// up to "\*File list end" or the first zero byte). A header without such
// sections gives one image from its first offset and size lines, unnamed.
std::vector<AfmChannel> listChannels(const void* header, std::size_t length);

// The same for an opened input, from its first bytes (as many as the header
// text takes, up to 64 MiB; an input in memory is read in place). Ok, or
// why the bytes could not be had.
ReadStatus listChannels(InputFile& input, std::vector<AfmChannel>& channels);

// Whether a file of fileSize bytes holds all of the image's samples, sizes
// positive and within 32 bits, 2 or 4 bytes a sample. All arithmetic in 64 bits.
ReadStatus checkChannel(const AfmChannel& channel, long long fileSize);

// Why an image is refused, as the programs tell it: the readers' sentence,
// with the sample size a file states when it is neither 2 nor 4 bytes.
std::string channelRefusalReason(ReadStatus status, const AfmChannel& channel);

// The image named name: its name exactly, else its name in other case when
// only one image has it so; -1 when none has it.
int findChannel(const std::vector<AfmChannel>& channels, const std::string& name);

// The image a cleaner takes when none is named: the first height image
// (its quantity or name begins "Height", or is the Z sensor's), else the
// first whose counts are lengths, else the first. -1 when there is none.
int defaultChannel(const std::vector<AfmChannel>& channels);

// Why a file has no image to read by that name, naming those it has:
// "it has no image named "Adhesion"; its images are "Height", "Phase"".
std::string noSuchImageReason(const std::string& name, const std::vector<AfmChannel>& channels);

// The shown names, quoted and joined: "\"Height\", \"Phase\"".
std::string channelNames(const std::vector<AfmChannel>& channels);

}  // namespace afm
