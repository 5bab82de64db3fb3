#pragma once

#include <nlohmann/json.hpp>

#include "afmclean/ScanRecord.h"

namespace afmpython {

// A scan's record whole, as JSON and back, so that a record planned on the
// client and one run on a Dask worker travel between processes unchanged
// (report.json's entries leave out what the report does not show).
nlohmann::ordered_json recordJson(const afmclean::ScanRecord& record);
// Throws nlohmann::json::exception for text that is no record.
afmclean::ScanRecord recordFromJson(const nlohmann::ordered_json& json);

}  // namespace afmpython
