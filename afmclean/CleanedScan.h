#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace afmclean {

// What a method makes of one scan.
struct CleanedScan {
    std::vector<std::int16_t> heights;                                  // width x height, row after row, as saved (2-byte images)
    std::vector<std::int32_t> wideHeights;                              // the same for 4-byte images
    std::vector<unsigned char> stretched;                               // the cleaned heights stretched onto 0..255, as the views show them
    nlohmann::ordered_json numbers = nlohmann::ordered_json::object();  // what the method found or used (LO/HI, cut, threshold)
    long long heldAtEnds = 0;                                           // heights held at the ends of their sample size when saved

    // Saved height k (row after row), whatever its size.
    double count(std::size_t k) const { return wideHeights.empty() ? heights[k] : wideHeights[k]; }
};

}  // namespace afmclean
