#include "afm/ThreadLimit.h"

#include <cstdlib>

#include <omp.h>

namespace {

unsigned defaultLimit()
{
    unsigned limit = static_cast<unsigned>(omp_get_max_threads());
    if (const char* cap = std::getenv("AFM_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(cap, &end, 10);
        if (end != cap && *end == '\0' && n >= 1 && static_cast<unsigned long>(n) < limit)
            limit = static_cast<unsigned>(n);
    }
    return limit < 1 ? 1 : limit;
}

}  // namespace

namespace afm {

unsigned transformThreadCount(unsigned k, unsigned from, unsigned chosen)
{
    if (k < from)
        return 1;
    const unsigned limit = chosen != 0 ? chosen : defaultTransformThreads();
    // 8 threads at 2^from samples, twice as many at each size above: every
    // thread keeps at least 2^(from-3) samples of work.
    const unsigned bySize = k - from >= 28 ? ~0u : 8u << (k - from);
    return limit < bySize ? limit : bySize;
}

unsigned defaultTransformThreads()
{
    static const unsigned byDefault = defaultLimit();
    return byDefault;
}

}  // namespace afm
