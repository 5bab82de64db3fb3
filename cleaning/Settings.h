#pragma once

#include "cleaning/DestripeOptions.h"
#include "cleaning/Method.h"
#include "vanmoro/signal/FilterOptions.h"

namespace cleaning {

// The settings of one cleaning: the method and every method's own values,
// named and defaulted as the two programs' fields and dialog hold them.
struct Settings {
    // Destripe unless a method is chosen: it runs on any size and never adds
    // banding or background to a scan (see bench/quality/RESULTS.md), where
    // Ostrel's Auto bands scans with strong low frequencies.
    Method method = Method::Destripe;
    // Ostrel: the "tolerance :" field in percent (divided by 100 for the
    // detection) and the "band width :" field of the "Auto :" cuts.
    double autoTolerancePercent = 12.0;
    double bandWidth = 0.0;
    // Vanmoro: the filter options dialog's record, with the values it holds
    // after a first "Ok" with nothing touched.
    vanmoro::FilterOptions filter = okDefaults();
    DestripeOptions destripe;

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

}  // namespace cleaning
