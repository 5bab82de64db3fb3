#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "afmclean/ScanInput.h"

namespace afmclean {

enum class Outcome {
    Cleaned,      // cleaned, every missing output written
    Skipped,      // every output was there from an earlier run; nothing written
    Refused,      // the reader or the method turned the scan down
    Failed,       // an output could not be written
    Interrupted,  // not started: the run was stopped first
};

const char* outcomeName(Outcome outcome);

// One output file of a scan.
struct OutputRecord {
    std::string kind;    // "afm", "png", "pgm"
    std::string path;    // relative to OUTDIR
    std::string sha256;  // of the file as it is after the run; empty when not written
    bool kept = false;   // there from an earlier run and left alone
};

// What happened to one scan, for the report, the index page and the messages.
struct ScanRecord {
    ScanInput input;
    std::string sha256;  // of the input
    int width = 0;
    int height = 0;
    nlohmann::ordered_json numbers = nlohmann::ordered_json::object();
    double seconds = 0.0;
    Outcome outcome = Outcome::Interrupted;
    std::string reason;  // why a scan was refused or failed
    std::vector<OutputRecord> outputs;
};

}  // namespace afmclean
