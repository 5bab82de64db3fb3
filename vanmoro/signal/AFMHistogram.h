#pragma once

#include <vector>

namespace vanmoro {

class Signal1D;

// Counts of the heights of a signal, one counter per 16-bit height: counter b
// stands for the height b - 32768. Counters are single-precision floats
// (exact up to 2^24 samples), as the threshold derived from them expects.
class AFMHistogram {
public:
    static constexpr unsigned BINS = 65536;
    static constexpr int LOWEST_HEIGHT = -32768;

    // All counters 0.
    AFMHistogram();

    // Counts the real parts of the samples of s; heights beyond the 16-bit
    // range go to the first or last counter, fractions are truncated toward zero.
    void fill(const Signal1D& s);

    // counts[b] becomes the number of samples in counters b..65535, for b from
    // 65534 down to 1; counter 0 keeps its own count.
    void accumulateFromTop();

    // counts[b] = (source[b - 1] - source[b + 1]) / 2 for b = 1..65534: on
    // running sums from the top, the histogram smoothed over two neighbouring heights.
    void differentiate(const AFMHistogram& source);

    // The highest height, from 32766 downward, whose counter holds at least n.
    // When none does, the search stops at counter 0 and gives the lowest
    // height, -32768.
    float levelReaching(float n) const;

    float count(unsigned bin) const { return counts[bin]; }

private:
    // Kept on the heap: two histograms of 256 KiB each would be a large part
    // of a command handler's stack.
    std::vector<float> counts;
};

}  // namespace vanmoro
