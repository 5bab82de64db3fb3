#pragma once

#include <atomic>
#include <chrono>

namespace afm {

// Whether threads pay for a transform of 2^k samples on this machine now:
// learnt from the transforms' own times. The limit says how many threads a
// transform may use; on a machine whose cores other processes hold, waking
// them can cost more than they save, and then one thread is faster.
//
// Each size keeps the times of its last few transforms on one thread and on
// each number of threads allowed (in powers of two: 2-3, 4-7, 8-15, ...).
// The first transforms of a size try both in turn; after that the faster by
// its estimate (the mean of the last kKept times without the longest, so
// that one transform held up by the system does not turn the choice) is
// used, and the other is tried again now and then, so that the choice
// follows the load as it changes: every 32nd call when both are close, less
// often the slower the other is (every 32 x r calls when it takes r times as
// long), so that trying it costs at most about 3 % of the time. The bits of
// a transform do not depend on it.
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

    static constexpr unsigned kKept = 4;

private:
    static constexpr unsigned kSizes = 32;
    static constexpr unsigned kCounts = 6;  // one thread, 2-3, 4-7, 8-15, 16-31, 32 and more

    // The last kKept times of one size on one number of threads.
    struct Times {
        std::atomic<float> seconds[kKept] = {};
        std::atomic<unsigned> recorded{0};

        // The mean of the times kept without the longest; 0 before any.
        float estimate() const;
    };

    static unsigned countIndex(unsigned threads);

    Times times[kSizes][kCounts];
    std::atomic<unsigned> calls[kSizes] = {};
};

}  // namespace afm
