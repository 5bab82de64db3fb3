#pragma once

namespace cleaning {

// Every cleaning method of the table (Cleaners.h), one name each.
enum class Method {
    Auto,               // Ostrel's "Auto": noise band detected and cut
    LowCut,             // Ostrel's "Auto :" LO Cut
    HighCut,            // Ostrel's "Auto :" HI Cut
    Correction,         // Vanmoro's "Correction"
    CorrectionSimple,   // Vanmoro's "Correction simple"
    Noise,              // Vanmoro's "Bruit"
    NoiseSimple,        // Vanmoro's "Bruit simple"
    Destripe,           // hum, scars, rows and drift, any size
    MedianRows,         // the field's row references: each row's median to zero
    MedianDifferences,  // the median of the differences to the row before
    LineRows,           // a straight line fitted to each row
};

}  // namespace cleaning
