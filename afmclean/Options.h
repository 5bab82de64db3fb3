#pragma once

#include <string>
#include <vector>

#include "afmclean/Shard.h"
#include "cleaning/Settings.h"

namespace afmclean {

// Everything the command line decides.
struct Options {
    std::vector<std::string> inputs;  // files, folders, "-" for paths on standard input
    std::string outputDir;
    cleaning::Settings settings;
    unsigned jobs = 0;  // cores to use; at most as many scans cleaned at once
    bool force = false;
    bool pgm = false;
    bool gsf = false;     // --also gsf: the cleaned heights as a Gwyddion Simple Field, in metres
    bool npy = false;     // --also npy: the cleaned heights as a NumPy array, in nanometres
    std::string channel;  // --channel: the image to clean by name; empty: the first height image
    bool quiet = false;
    bool json = false;
    Shard shard;  // --shard K/N: the part of the inputs this run cleans; whole when not given
    std::vector<std::string> commandLine;  // argv, exactly
};

}  // namespace afmclean
