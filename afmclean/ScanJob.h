#pragma once

#include <string>
#include <vector>

#include "afmclean/Method.h"
#include "afmclean/Options.h"
#include "afmclean/PendingOutput.h"
#include "afmclean/ScanRecord.h"

namespace afmclean {

class OutputLedger;

// One scan through the pipeline: read (the file's bytes into the scan),
// clean (the method), write (each output encoded into its temporary file
// under OUTDIR). The outputs the plan keeps are left alone. Commit then
// records the scan in the ledger and gives the files their names. Holds one
// scan in memory at a time.
class ScanJob {
public:
    ScanJob(const Options& options, const Method& method);

    // The outputs a scan gets, in the order they are written, paths relative to OUTDIR.
    std::vector<OutputRecord> plannedOutputs(const ScanInput& input) const;

    // Reads, cleans and writes the outputs of a planned record not kept to
    // temporary files, handed back in written; the record says what became
    // of the scan (Cleaned or Unchanged once commit() took the files).
    ScanRecord run(const ScanRecord& planned, std::vector<PendingOutput>& written) const;
    // Records the scan in the ledger, then makes the written outputs durable
    // and gives them their names, in order; the first that fails makes the
    // scan Failed with its reason, and the outputs after it are not named.
    static void commit(ScanRecord& record, std::vector<PendingOutput>& written, OutputLedger& ledger,
                       const nlohmann::ordered_json& settings);

private:
    void clean(ScanRecord& record, std::vector<PendingOutput>& written) const;
    std::string writeOutput(std::size_t index, ScanRecord& record, const void* bytes, std::size_t n,
                            std::vector<PendingOutput>& written) const;
    std::string outputPath(const OutputRecord& output) const;

    const Options& options;
    const Method& method;
};

}  // namespace afmclean
