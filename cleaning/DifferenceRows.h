#pragma once

#include <vector>

#include "cleaning/HeightMap.h"

namespace cleaning {

// The rows of a - b (two maps of one size), each worked out when asked for,
// into one row of room: what a loop over a copy of the difference would read,
// number for number, without the copy.
class DifferenceRows {
public:
    DifferenceRows(const HeightMap& a, const HeightMap& b) : a_(a), b_(b), row_(a.width) {}

    const double* operator()(int i)
    {
        const double *p = a_.row(i), *q = b_.row(i);
        for (int j = 0; j < a_.width; ++j)
            row_[j] = p[j] - q[j];
        return row_.data();
    }

private:
    const HeightMap& a_;
    const HeightMap& b_;
    std::vector<double> row_;
};

}  // namespace cleaning
