#pragma once

#include <string>
#include <vector>

#include "afmclean/ScanRecord.h"

namespace afmclean {

// One of N parts of a run's inputs, for the array jobs of a cluster's
// scheduler (--shard K/N): a scan's part follows from its path alone, so
// that every job of the array, whatever it finds, agrees on it.
struct Shard {
    unsigned part = 0;   // K, from 1; 0: the whole run
    unsigned parts = 0;  // N

    bool whole() const { return parts == 0; }
    // Whether the input at path is in this part.
    bool holds(const std::string& path) const;
    // "K/N", as the command line gives it.
    std::string text() const;
    // The name of the part's record in OUTDIR: report-K-of-N.json.
    std::string reportName() const;

    // Reads "K/N" (1 <= K <= N); false when text is not such a part.
    static bool parse(const std::string& text, Shard* shard);
};

// The records of the inputs in the part; all of them for the whole run.
void keepShard(std::vector<ScanRecord>& records, const Shard& shard);

}  // namespace afmclean
