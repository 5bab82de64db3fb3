#pragma once

#include <istream>
#include <ostream>

namespace afmclean {

// The whole program: reads the command line, finds the scans, cleans them
// with -j workers, writes report.json and index.html and returns the exit
// status. Paths for "-" come from in; --json prints to out; messages go to err.
int runBatch(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
             bool errIsTerminal);

}  // namespace afmclean
