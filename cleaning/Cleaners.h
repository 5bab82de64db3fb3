#pragma once

#include <string>
#include <vector>

#include "cleaning/Cleaner.h"

namespace cleaning {

// The table of every cleaning method, in the order the batch cleaner lists
// them: Ostrel's Auto and cuts, Vanmoro's treatments, destripe, then the
// field's row references.
const std::vector<Cleaner>& cleaners();

// The table's row of that method.
const Cleaner& cleanerFor(Method method);

// The row of that name; null when none has it.
const Cleaner* findCleaner(const std::string& name);

// The method's name in the table.
const char* methodName(Method method);

// Runs the method settings.method names on the map: refused (the map as it
// was) when the map is not valid or not of a size the method takes.
Report clean(HeightMap& map, const Settings& settings);

}  // namespace cleaning
