#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "afmclean/Options.h"

namespace afmpython {

// The settings of a Python call as the command line that says them, so that
// they are named, checked and defaulted exactly as afmclean's: a method by
// its name ("low-cut" or "low_cut"), and each keyword the long option of
// that name with "_" for "-" (tolerance=0.25 is --tolerance=0.25,
// low_cut=8 is --low-cut=8, auto=15 is --auto=15, low=True is --low;
// False or None leaves the option out).
class SettingsArguments {
public:
    // What a call may set: a single scan's cleaning, or a whole run's
    // (which also takes force and pgm).
    enum class Scope { Scan, Run };

    // Raises TypeError for a keyword that is no setting of that scope and
    // ValueError for a method that is not in the table. No method named
    // and no method keyword given: destripe.
    SettingsArguments(const pybind11::object& method, const pybind11::dict& settings, Scope scope);

    const std::vector<std::string>& arguments() const { return args; }

    // The options of afmclean ARGUMENTS... INPUTS... -o OUTDIR; raises
    // ValueError with the command's message when it would refuse them.
    static afmclean::Options parse(const std::vector<std::string>& arguments, const std::vector<std::string>& inputs,
                                   const std::string& outputDir);

private:
    std::vector<std::string> args;
};

}  // namespace afmpython
