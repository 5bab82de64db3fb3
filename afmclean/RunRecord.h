#pragma once

#include <string>
#include <vector>

#include "afmclean/Options.h"
#include "afmclean/ScanRecord.h"

namespace afmclean {

// The whole run, as report.json and index.html tell it.
struct RunRecord {
    const Options* options = nullptr;
    std::string started;  // local time, ISO 8601
    std::string finished;
    std::string stoppedBy;          // the signal's name when the run was stopped, else empty
    std::vector<ScanRecord> scans;  // sorted by input path
    std::vector<std::string> otherFiles;
};

}  // namespace afmclean
