#pragma once

#include <string>

namespace afmclean {

// A scan found among the inputs.
struct ScanInput {
    std::string path;      // as found: the INPUT joined with the path below it
    std::string relative;  // where its outputs go under OUTDIR
    long long bytes = 0;
};

}  // namespace afmclean
