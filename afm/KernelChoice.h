#pragma once

#include <chrono>
#include <vector>

namespace afm {

// Of two kernel sets that give the same bits, whether the first is the
// faster on this processor: each runs a small transform rounds times, the
// two alternating, and the fastest round of each is compared; the first
// must win by 3 %. A wider instruction set is not faster everywhere: where
// the processor splits 512-bit operations in two, the shuffles a 512-bit
// layout needs cost more than the halved instruction count saves.
template <class First, class Second>
bool firstIsFaster(First&& first, Second&& second, int rounds = 9)
{
    using Clock = std::chrono::steady_clock;
    auto time = [](auto& f) {
        const auto start = Clock::now();
        f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    first();
    second();
    double bestFirst = 1e30, bestSecond = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double a = time(first), b = time(second);
        bestFirst = a < bestFirst ? a : bestFirst;
        bestSecond = b < bestSecond ? b : bestSecond;
    }
    return bestFirst < 0.97 * bestSecond;
}

}  // namespace afm
