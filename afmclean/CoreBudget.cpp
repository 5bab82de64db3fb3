/*
 * Splits a fixed number of cores among scans. shares plans from the sizes alone, while take and
 * give move the count of free cores under one lock; what take returned is what has to be given
 * back.
 */
#include "afmclean/CoreBudget.h"

#include <algorithm>
#include <cmath>

namespace afmclean {

CoreBudget::CoreBudget(unsigned cores_, unsigned most_)
    : cores(std::max(1u, cores_)), most(std::max(1u, std::min(most_, cores))), free(cores)
{
}

std::vector<unsigned> CoreBudget::shares(const std::vector<std::uint64_t>& sizes) const
{
    std::vector<unsigned> wanted(sizes.size(), 1);
    double left = 0.0;
    // Runs from the end so that left covers this scan and those after it: 8 cores, most 8 and
    // sizes 6, 1, 1 give 8, then 4, then 8 x 6 / 8 = 6 for the first.
    for (std::size_t k = sizes.size(); k-- > 0;) {
        left += static_cast<double>(sizes[k]);
        if (left > 0.0) {
            const double share = std::round(cores * static_cast<double>(sizes[k]) / left);
            wanted[k] = static_cast<unsigned>(std::clamp(share, 1.0, static_cast<double>(most)));
        }
    }
    return wanted;
}

unsigned CoreBudget::take(unsigned wanted)
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return free > 0; });
    // Settles for fewer than wanted: asking for 6 with 2 free gets 2 at once.
    const unsigned got = std::max(1u, std::min(wanted, free));
    free -= got;
    return got;
}

void CoreBudget::give(unsigned n)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        free += n;
    }
    changed.notify_all();
}

}  // namespace afmclean
