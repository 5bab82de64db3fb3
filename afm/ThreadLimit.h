#pragma once

// How many threads a transform of 2^k samples may use, in both programs:
// one below 2^from samples, where waking threads costs more than they save;
// above, chosen when it is not 0 (a limit set by a test or a benchmark),
// otherwise every core the process may use, capped by OMP_NUM_THREADS (read
// by the OpenMP runtime) or AFM_THREADS; and never more than 8 at 2^from
// samples, 16 at twice that, and so on, so that each thread has work enough
// to pay for its waking.
namespace afm {

unsigned transformThreadCount(unsigned k, unsigned from, unsigned chosen);

// Every core the process may use, capped by OMP_NUM_THREADS or AFM_THREADS:
// the limit of a transform that nobody chose one for.
unsigned defaultTransformThreads();

}  // namespace afm
