#pragma once

#include <string>
#include <vector>

#include "afmclean/Method.h"
#include "afmclean/Options.h"
#include "afmclean/PendingOutput.h"
#include "afmclean/ScanRecord.h"

namespace afmclean {

// Cleans one scan and writes its outputs under OUTDIR. Each output goes to a
// temporary file first and gets its name only once complete and on the disk;
// an output that exists is kept unless --force. Holds one scan in memory at a time.
class ScanJob {
public:
    ScanJob(const Options& options, const Method& method);

    // The outputs a scan gets, in the order they are written, paths relative to OUTDIR.
    std::vector<OutputRecord> plannedOutputs(const ScanInput& input) const;

    // Cleans the scan and writes the missing outputs to temporary files,
    // handed back in written; the record says Cleaned once commit() took them.
    ScanRecord run(const ScanInput& input, std::vector<PendingOutput>& written) const;
    // Makes the written outputs durable and gives them their names, in
    // order; the first that fails makes the scan Failed with its reason, and
    // the outputs after it are not named.
    static void commit(ScanRecord& record, std::vector<PendingOutput>& written);

private:
    void clean(ScanRecord& record, std::vector<PendingOutput>& written) const;
    bool writeOutput(std::size_t index, ScanRecord& record, const void* bytes, std::size_t n,
                     std::vector<PendingOutput>& written, std::string* reason) const;
    std::string outputPath(const OutputRecord& output) const;

    const Options& options;
    const Method& method;
};

}  // namespace afmclean
