#pragma once

#include <string>

#include "afmclean/Method.h"
#include "afmclean/Options.h"
#include "afmclean/ScanRecord.h"

namespace afmclean {

// Cleans one scan and writes its outputs under OUTDIR. Each output goes to a
// temporary file first and replaces its name only once complete; an output
// that exists is kept unless --force. Holds one scan in memory at a time.
class ScanJob {
public:
    ScanJob(const Options& options, const Method& method);

    // The outputs a scan gets, in the order they are written, paths relative to OUTDIR.
    std::vector<OutputRecord> plannedOutputs(const ScanInput& input) const;

    ScanRecord run(const ScanInput& input) const;

private:
    void clean(ScanRecord& record) const;
    bool writeOutput(OutputRecord& output, const void* bytes, std::size_t n, std::string* reason) const;
    std::string outputPath(const OutputRecord& output) const;

    const Options& options;
    const Method& method;
};

}  // namespace afmclean
