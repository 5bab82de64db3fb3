#pragma once

namespace ostrel {

// Caps the threads of every following transform the calling thread starts
// (0 goes back to the default: every core, capped by OMP_NUM_THREADS or
// AFM_THREADS). A program that runs several transforms side by side, on
// threads of its own, gives each its share of the cores. The bits of the
// result do not depend on it.
void setTransformThreadLimit(unsigned threads);

}  // namespace ostrel
