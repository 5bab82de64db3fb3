#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "afmclean/ScanRecord.h"

namespace afmclean {

class InputFinder;
class OutputLedger;
class ScanJob;
struct Options;

// What a run will do, decided before anything is written: a record per
// input found (in input order), each either to be run (Interrupted until it
// has) or already decided (kept from an earlier run, a duplicate, refused or
// failed at sight), and the problems that stop the run before it starts.
struct RunPlan {
    std::vector<ScanRecord> scans;
    std::vector<std::string> otherFiles;
    // Reasons the run cannot go on (exit 2, nothing written): an output that
    // would replace an input, the run's record or a file afmclean did not
    // write, outputs made from other bytes or with other settings (without
    // --force), a band width that does not fit a scan.
    std::vector<std::string> problems;
};

// The plan of a run over what finder found, with the ledger of OUTDIR. An
// existing output counts as done only if the ledger says afmclean made it,
// with these settings, from the input's present bytes.
RunPlan planRun(const Options& options, const ScanJob& job, const InputFinder& finder, OutputLedger& ledger,
                const nlohmann::ordered_json& settings);

}  // namespace afmclean
