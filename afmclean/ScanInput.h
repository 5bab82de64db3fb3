#pragma once

#include <string>

namespace afmclean {

// A file found among the inputs: a scan, or a path that could not be looked
// at (its reason in unreadable), or the second path of a file already found.
struct ScanInput {
    std::string path;      // as found: the INPUT joined with the path below it
    std::string relative;  // where its outputs go under OUTDIR
    long long bytes = 0;
    int width = 0;  // the image size its header states, 0 when not judged
    int height = 0;
    std::string unreadable;  // why it could not be read or searched; empty when it could
    bool refusedAtSight = false;  // unreadable is a refusal of its header, not a failure of the system
    std::string sameAs;      // the path under which the same file was found first; empty when none
};

}  // namespace afmclean
