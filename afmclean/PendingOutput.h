#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "afm/SafeFileWriter.h"

namespace afmclean {

// An output written to its temporary file, waiting to be made durable and
// given its name.
struct PendingOutput {
    std::size_t output = 0;  // its place in the scan's list of outputs
    std::string target;      // the path it gets
    std::unique_ptr<afm::SafeFileWriter> file;
};

}  // namespace afmclean
