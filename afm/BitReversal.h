#pragma once

namespace afm {

// Calls swap(i, r) for every i < 2^k whose k-bit reversal r is larger: the
// pairs a bit-reversal permutation exchanges. r runs through the reversals
// of 0, 1, 2, ...: one is added from the top bit down, the carry moving
// towards the low bits, a few operations per index.
template <class Swap>
void forEachReversalPair(unsigned k, Swap&& swap)
{
    const unsigned n = 1u << k;
    for (unsigned i = 0, r = 0; i < n; ++i) {
        if (i < r)
            swap(i, r);
        unsigned bit = n >> 1;
        while ((r & bit) != 0) {
            r ^= bit;
            bit >>= 1;
        }
        r |= bit;
    }
}

}  // namespace afm
