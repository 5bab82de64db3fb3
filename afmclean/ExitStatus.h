#pragma once

namespace afmclean {

// The exit statuses of the program.
constexpr int EXIT_CLEAN = 0;    // every scan found was cleaned or kept from an earlier run
constexpr int EXIT_REFUSED = 1;  // at least one scan refused or failed; the others were written
constexpr int EXIT_USAGE = 2;    // usage error, missing input, OUTDIR over an input, no scan found
// Stopped by a signal: 128 + its number (130 for SIGINT, 143 for SIGTERM).

}  // namespace afmclean
