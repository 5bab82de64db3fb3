#pragma once

#include <cstddef>
#include <vector>

namespace cleaning {

// Cosines and sines of the angles step * (k + offset), k = 0, 1, ..., for
// long runs of them: a coarse angle every BLOCK values and a fine one within,
// each taken directly with cos and sin and joined by the angle-sum rule. The
// error is a few units in the last place and does not build up (a rotation
// by repeated multiplication would carry each step's error to all after it);
// the cost is a few multiplications a value instead of two calls.
class AngleSum {
public:
    static constexpr std::size_t BLOCK = 1024;

    AngleSum(double step, double offset);

    // The angles of k = start .. start + count - 1; sines may be null.
    void fill(std::size_t start, std::size_t count, double* cosines, double* sines) const;

    // For callers that join the angles where they use them: from k on, up to
    // end or the end of k's block, cos = c fineCos[r] - s fineSin[r] and
    // sin = s fineCos[r] + c fineSin[r] for r = 0 .. length - 1 (what fill gives).
    struct Run {
        double c, s;
        const double *fineCos, *fineSin;
        std::size_t length;
    };
    Run run(std::size_t k, std::size_t end) const;

private:
    double step_;
    std::vector<double> fineCos_, fineSin_;  // step * (r + offset), r < BLOCK
};

}  // namespace cleaning
