#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "afmclean/OutputKind.h"
#include "afmclean/ScanInput.h"

namespace afmclean {

enum class Outcome {
    Cleaned,      // cleaned, every missing output written
    Unchanged,    // cleaned and written, but the method changed no height (reason says why)
    Skipped,      // every output was there from an earlier run with the same input and settings; nothing written
    Duplicate,    // the same file as an input found before under another path; cleaned there
    Refused,      // the reader or the method turned the scan down
    Failed,       // the scan could not be read or an output could not be written
    Interrupted,  // not started: the run was stopped first
};

const char* outcomeName(Outcome outcome);
// Whether the outcome is one the run can end with 0.
bool isSuccess(Outcome outcome);

// One output file of a scan.
struct OutputRecord {
    OutputKind kind = OutputKind::Afm;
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
    long long heldAtEnds = -1;
    // The file's images, the heights in physical units and the orientation of
    // the previews (ScanFigures.h): {"channels", "channel", "heights", "orientation"}.
    nlohmann::ordered_json physical = nlohmann::ordered_json::object();  // cleaned heights held at -32768 or 32767 when saved; -1 when not known
    double seconds = 0.0;
    Outcome outcome = Outcome::Interrupted;
    std::string reason;  // why a scan was refused, failed or left unchanged
    std::vector<OutputRecord> outputs;
};

}  // namespace afmclean
