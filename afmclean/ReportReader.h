#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "afmclean/ScanRecord.h"

namespace afmclean {

// The outcome and the output kind of those names, as the report writes them;
// std::invalid_argument for a name that is none.
Outcome outcomeNamed(const std::string& name);
OutputKind outputKindNamed(const std::string& name);

// The scans of a report.json as records: what the report keeps of each (its
// paths exact, the outputs written or kept), enough for the report and the
// index page to be written again from them. Throws nlohmann::json::exception
// or std::invalid_argument for a report that does not have that shape.
std::vector<ScanRecord> scansOfReport(const nlohmann::ordered_json& report);

}  // namespace afmclean
