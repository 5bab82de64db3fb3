#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "afmclean/RunRecord.h"

namespace afmclean {

// report.json: the tool and its version, the command line and every option's
// value, start and end, a summary, and one entry per scan in input order.
nlohmann::ordered_json reportJson(const RunRecord& run);
// The JSON text, two-space indented; bytes that are not UTF-8 (file names)
// become U+FFFD.
std::string reportText(const RunRecord& run);

// The options as the report records them.
nlohmann::ordered_json optionsJson(const Options& options);

}  // namespace afmclean
