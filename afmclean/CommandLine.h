#pragma once

#include <ostream>

#include "afmclean/Options.h"

namespace afmclean {

// The result of reading the command line: either options to run with, or an
// exit status (0 after --help or --version, 2 for a usage error) once the
// text for the user has been written.
struct CommandLine {
    bool run = false;
    int exitStatus = 0;
    Options options;
};

// Reads argv with CLI11; help and version go to out, errors to err.
CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace afmclean
