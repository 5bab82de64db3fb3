#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "afm/AfmChannel.h"

namespace afmclean {

// Every image of a scan's file for its report: name, quantity, size, bytes a
// sample, the unit and worth of one count; "cleaned" marks the one cleaned
// (index picked).
nlohmann::ordered_json channelsJson(const std::vector<afm::AfmChannel>& channels, int picked);

// The heights of the cleaned image in physical units and in counts: range
// (highest less lowest) and RMS roughness (root mean square about the mean)
// before and after, what the cleaning took away (the RMS and range of the
// source less the saved result, and the cleaner's own figures in counts
// (row offsets, hum amplitudes, the plane) converted to nanometres). Without
// a height scale, counts only, with the reason why. before and after are
// the n counts of the image as read and as saved, the file's order, 2- or
// 4-byte samples; numbers the cleaner's report. The range and RMS are those
// of the exact sums, rounded once.
nlohmann::ordered_json heightFigures(const std::int16_t* before, const std::int16_t* after, std::size_t n,
                                     const afm::ChannelScale& scale, const nlohmann::ordered_json& numbers);
nlohmann::ordered_json heightFigures(const std::int32_t* before, const std::int32_t* after, std::size_t n,
                                     const afm::ChannelScale& scale, const nlohmann::ordered_json& numbers);

// How the previews show the image, and which edge was scanned first, in words:
// "shown as the instrument shows it: the file's first line at the bottom edge;
// scanned from the top edge down (Frame direction: Down)".
std::string orientationText(const afm::AfmChannel& channel);

}  // namespace afmclean
