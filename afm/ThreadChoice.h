#pragma once

#include <atomic>
#include <chrono>

namespace afm {

// Whether threads pay for a transform of 2^k samples on this machine now:
// learnt from the transforms' own times. The limit says how many threads a
// transform may use; on a machine whose cores other processes hold, waking
// them can cost more than they save, and then one thread is faster. So each
// size keeps a running estimate of its time on one thread and on several,
// uses the faster, and every 16th call tries the other again, so that the
// choice follows the load as it changes. The bits of a transform do not
// depend on it.
class ThreadChoice {
public:
    // The threads for the next transform of 2^k samples, allowed (>= 1) at
    // most: allowed or 1.
    unsigned pick(unsigned k, unsigned allowed);
    // The seconds a transform of 2^k samples took on used threads.
    void record(unsigned k, unsigned used, double seconds);

    // transform(threads) on the threads picked, timed and recorded.
    template <class Transform>
    bool run(unsigned k, unsigned allowed, Transform&& transform)
    {
        if (allowed <= 1)
            return transform(1u);
        const unsigned threads = pick(k, allowed);
        const auto start = std::chrono::steady_clock::now();
        const bool done = transform(threads);
        record(k, threads, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return done;
    }

private:
    static constexpr unsigned kSizes = 32;
    std::atomic<float> oneThread[kSizes] = {};
    std::atomic<float> threads[kSizes] = {};
    std::atomic<unsigned> calls[kSizes] = {};
};

}  // namespace afm
