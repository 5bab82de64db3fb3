#pragma once

#include <chrono>
#include <mutex>
#include <ostream>

#include "afmclean/ScanRecord.h"

namespace afmclean {

// Messages while the batch runs: a bar (done/total, rate, time left) on a
// terminal, one line per scan otherwise, nothing when quiet. Safe to call
// from the workers.
class Progress {
public:
    enum class Style { Bar,
                       Lines,
                       Quiet };

    Progress(std::ostream& err, Style style, std::size_t total);

    void scanDone(const ScanRecord& scan);
    // Ends the bar's line.
    void finish();

private:
    std::string bar() const;

    std::ostream& err;
    Style style;
    std::size_t total;
    std::size_t done = 0;
    std::chrono::steady_clock::time_point start;
    std::mutex lock;
};

// One line about a scan: "path: cleaned (LO 75, HI 65461) 0.21 s".
std::string scanLine(const ScanRecord& scan);

}  // namespace afmclean
