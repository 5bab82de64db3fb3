#pragma once

#include <string>

#include "afmclean/RunRecord.h"

namespace afmclean {

// The local time now, ISO 8601 with the zone ("2026-12-21T23:30:00+0000"),
// as a run's record gives its start and end.
std::string localTime();

// Writes the run's record into folder: the report as reportName (report.json
// for a whole run) and, when withIndex, index.html, each through a safe
// writer. Returns the report's text; false in *written when a file could
// not be written.
std::string writeRunRecord(const RunRecord& run, const std::string& folder, const std::string& reportName,
                           bool withIndex, bool* written);

// Removes the temporary files that writers killed in an earlier run left in
// folder and below it (no writer holds their lock any more); those of a run
// at work beside this one are left to it.
void removeStaleTemporaries(const std::string& folder);

}  // namespace afmclean
