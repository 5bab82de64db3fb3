#pragma once

#include "cleaning/HeightMap.h"
#include "cleaning/Method.h"
#include "cleaning/Report.h"
#include "cleaning/Settings.h"

namespace cleaning {

// What size of map a cleaner takes.
enum class SizeNeed {
    Any,                // any width and height
    PowerOfTwoSamples,  // width x height a power of two: the programs' transforms need it
};

// One row of the cleaner table: a method, its name, what it needs, and the
// chain it runs. run changes the map in place into the cleaned heights (as
// doubles, exactly as the method's program holds them before saving) and
// reports what it found; a map it cannot take is left as it is and refused.
struct Cleaner {
    Method method;
    const char* name;  // the method's name in reports and on the command line
    SizeNeed needs;
    const char* summary;  // one line on what it does
    Report (*run)(HeightMap& map, const Settings& settings);

    // True when a map of that size is one the cleaner takes.
    bool takes(int width, int height) const;
    // Why a map of that size is not taken ("" when it is).
    std::string refusal(int width, int height) const;
};

}  // namespace cleaning
