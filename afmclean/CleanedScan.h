#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace afmclean {

// What a method makes of one scan.
struct CleanedScan {
    std::vector<std::int16_t> heights;                                  // width x height, row after row, as saved
    std::vector<unsigned char> stretched;                               // the cleaned heights stretched onto 0..255, as the views show them
    nlohmann::ordered_json numbers = nlohmann::ordered_json::object();  // what the method found or used (LO/HI, cut, threshold)
    long long heldAtEnds = 0;                                           // heights held at -32768 or 32767 when saved
};

}  // namespace afmclean
