#pragma once

#include <string>

#include "vanmoro/signal/FilterOptions.h"

namespace afmclean {

// The cleaning settings of one run, named and defaulted as the two programs'
// fields and dialog hold them.
struct Settings {
    std::string method = "auto";  // a name from the method table
    // Ostrel: the "tolerance :" field in percent (divided by 100 for the
    // detection) and the "band width :" field of the "Auto :" cuts.
    double autoTolerancePercent = 12.0;
    double bandWidth = 0.0;
    // Vanmoro: the filter options dialog's record, with the values it holds
    // after a first "Ok" with nothing touched.
    vanmoro::FilterOptions filter = okDefaults();

    // "Ok" with nothing touched stores the tolerance the scroll bar shows
    // (1/8) and, in automatic mode, neither specific cut.
    static vanmoro::FilterOptions okDefaults()
    {
        vanmoro::FilterOptions options;
        options.tolerance = 0.125f;
        options.lowCut = 0;
        options.highCut = 0;
        return options;
    }
};

}  // namespace afmclean
