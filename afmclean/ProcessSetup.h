#pragma once

namespace afmclean {

// What the program sets for the whole process once, at its start and before
// any thread: the stop handlers (SIGINT, SIGTERM), SIGXFSZ ignored so that a
// file-size limit (as batch schedulers set) makes a write fail with its
// reason like a full disk instead of killing the process, and the
// allocator's thresholds (keepFreedArrays). Never called from runBatch,
// which the tests and the benchmark run in their own processes.
void setUpProcess();

// Every scan allocates and frees arrays of megabytes: its signal, the
// spectrum, the transform's working memory, the pictures. Left to its
// defaults, the allocator gives such arrays back to the system when they are
// freed and asks for fresh pages at the next scan, whose zeroing and page
// faults then cost about as much as the transforms. Freed arrays are kept for
// the next scan instead; what the process holds stays what the scans in
// progress need at most.
void keepFreedArrays();

}  // namespace afmclean
