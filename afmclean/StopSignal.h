#pragma once

namespace afmclean {

// SIGINT and SIGTERM ask the batch to stop after the scans in progress; a
// second one ends the program at once, as usual.
void installStopHandlers();
// The number of the signal that asked to stop, or 0.
int stopRequested();

}  // namespace afmclean
