#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace afmclean {

// The cores a run may use (-j N), lent to the scans in progress. Scans are
// taken largest first; each asks for the share of the cores its size is of
// what is left to clean, so that a scan much larger than the rest gets
// several cores for its transforms instead of finishing long after them,
// and the last scans get the cores the others gave back.
class CoreBudget {
public:
    // cores to lend; a scan gets at most most of them.
    CoreBudget(unsigned cores, unsigned most);

    // What each scan asks for, given their sizes in the order they are
    // taken: cores x size / (its size and all after it), rounded, held
    // within 1..most.
    std::vector<unsigned> shares(const std::vector<std::uint64_t>& sizes) const;

    // Waits until a core is free, then takes up to wanted of those free.
    unsigned take(unsigned wanted);
    void give(unsigned cores);

private:
    const unsigned cores;
    const unsigned most;
    unsigned free;
    std::mutex lock;
    std::condition_variable changed;
};

}  // namespace afmclean
