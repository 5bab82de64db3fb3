#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "afmclean/Options.h"
#include "cleaning/Cleaner.h"

namespace afmpython {

// The settings of a Python call as the command line that says them, so that
// they are named, checked and defaulted exactly as afmclean's: a method by
// its name ("low-cut" or "low_cut"), and each keyword the long option of
// that name with "_" for "-" (tolerance=0.25 is --tolerance=0.25,
// low_cut=8 is --low-cut=8, auto=15 is --auto=15, low=True is --low;
// False or None leaves the option out).
class SettingsArguments {
public:
    // What a call may set: a single scan's cleaning, by any method of the
    // cleaner table, or a whole run's, by a method of the command (which
    // also takes force and pgm).
    enum class Scope { Scan, Run };

    // Raises TypeError for a keyword that is no setting of that scope and
    // ValueError for a method that is not in it. No method named and no
    // method keyword given: destripe.
    SettingsArguments(const pybind11::object& method, const pybind11::dict& settings, Scope scope);

    // The command line's words for the settings (for a method of the table
    // that the command has no flag for, the other settings alone).
    const std::vector<std::string>& arguments() const { return args; }
    // The cleaning settings they make; ValueError with the command's message
    // when it would refuse them.
    cleaning::Settings settings() const;

    // The row of the cleaner table a method's name ("low-cut" or "low_cut")
    // names; ValueError naming the methods there are when none.
    static const cleaning::Cleaner& cleanerNamed(const pybind11::object& method);

    // The options of afmclean ARGUMENTS... -o OUTDIR -- INPUTS...; raises
    // ValueError with the command's message when it would refuse them.
    static afmclean::Options parse(const std::vector<std::string>& arguments, const std::vector<std::string>& inputs,
                                   const std::string& outputDir);

private:
    std::vector<std::string> args;
    const cleaning::Cleaner* outsideCommand = nullptr;  // a method of the table without a flag
};

}  // namespace afmpython
