/*
 * Sets signal handling and malloc thresholds, which hold for the whole process.
 */
#include "afmclean/ProcessSetup.h"

#include <csignal>
#include <malloc.h>

#include "afmclean/StopSignal.h"

namespace afmclean {

void keepFreedArrays()
{
    // Requests below 32 MiB normally come from the heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator takes
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void setUpProcess()
{
    installStopHandlers();
    std::signal(SIGXFSZ, SIG_IGN);
    keepFreedArrays();
}

}  // namespace afmclean
