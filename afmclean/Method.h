#pragma once

#include <string>
#include <vector>

#include "cleaning/Method.h"
#include "cleaning/Settings.h"

namespace afmclean {

// What a method's command-line flag takes.
enum class MethodArgument {
    None,             // a plain flag
    OptionalPercent,  // --flag or --flag=PERCENT
    BandWidth,        // --flag W
};

// One cleaning method of the command line: its flag, its help text and the
// row of the cleaner table it runs.
struct Method {
    cleaning::Method id;
    const char* name;  // the flag without its dashes, and the method's name in the report (the table's)
    MethodArgument argument;
    const char* help;
    bool usesFilterOptions;  // takes the filter options flags
    bool anySize;            // false: the transform's methods, which need width x height a power of two
};

const std::vector<Method>& methods();
// Null when no method has that name.
const Method* findMethod(const std::string& name);
const Method& findMethod(cleaning::Method id);

}  // namespace afmclean
