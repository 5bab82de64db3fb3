#pragma once

#include <vector>

#include "cleaning/DestripeOptions.h"

namespace cleaning {

// Shapes of a row profile (one value per row, down the slow axis).

// The least-squares polynomial of the given degree through p (x from -1 to 1
// down the rows), by Chebyshev polynomials made orthonormal over the rows.
std::vector<double> polynomialFit(const std::vector<double>& p, int degree);

// The part of a row profile that is periodic down the rows (a lattice of the
// surface crossed by the rows): in up to options.latticeLines rounds, the
// frequencies that hold (with their two neighbours) options.latticeShare of
// the increments' power, faded in below it, fitted by least squares, summed.
std::vector<double> periodicPart(const std::vector<double>& profile, const RowOptions& options);

}  // namespace cleaning
