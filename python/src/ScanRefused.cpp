/*
 * Builds the what() text from both parts before moving them into the members.
 */
#include "python/src/ScanRefused.h"

#include <utility>

namespace afmpython {

ScanRefused::ScanRefused(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), where(std::move(path)), why(std::move(reason))
{
}

}  // namespace afmpython
