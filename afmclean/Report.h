#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "afmclean/RunRecord.h"
#include "cleaning/Report.h"
#include "cleaning/Settings.h"

namespace afmclean {

// report.json: the tool and its version, the command line and every option's
// value, start and end, a summary, and one entry per scan in input order.
nlohmann::ordered_json reportJson(const RunRecord& run);
// The JSON text, two-space indented. A path that is not UTF-8 is given as
// text with U+FFFD for those bytes and, exactly, in hexadecimal beside it
// (ExactPath.h).
std::string reportText(const RunRecord& run);

// The options as the report records them.
nlohmann::ordered_json optionsJson(const Options& options);
// The settings an output is made with: the method and the values it takes.
// Two runs whose settings are equal make the same outputs from the same scan.
nlohmann::ordered_json settingsJson(const cleaning::Settings& settings);
// A cleaner's numbers as the report gives them, in its order.
nlohmann::ordered_json numbersJson(const cleaning::Report& report);

}  // namespace afmclean
