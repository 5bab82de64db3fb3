#pragma once

#include <vector>

#include "afmclean/CleanedScan.h"
#include "afmclean/Settings.h"

namespace ostrel {
class ImageAFM;
class Signal1D;
}  // namespace ostrel

namespace afmclean {

// A scan as read: the height image with its header and further images, and
// Ostrel's signal of its heights (made once, for the preview and Ostrel's
// methods).
struct SourceScan {
    const ostrel::ImageAFM& image;
    const ostrel::Signal1D& signal;
};

// What a method's command-line flag takes.
enum class MethodArgument {
    None,             // a plain flag
    OptionalPercent,  // --flag or --flag=PERCENT
    BandWidth,        // --flag W
};

// One cleaning method of the command line. Every method is one row of the
// table below: its flag, its help text and the library chain it runs.
struct Method {
    const char* name;  // the flag without its dashes, and the method's name in the report
    MethodArgument argument;
    const char* help;
    bool usesFilterOptions;  // takes the filter options flags
    CleanedScan (*clean)(const SourceScan& scan, const Settings& settings);
    bool anySize = false;  // false: the transform's methods, which need width x height a power of two
};

const std::vector<Method>& methods();
// Null when no method has that name.
const Method* findMethod(const std::string& name);

}  // namespace afmclean
