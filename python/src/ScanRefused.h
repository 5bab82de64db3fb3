#pragma once

#include <stdexcept>
#include <string>

namespace afmpython {

// A scan that the readers, a method or the writer turned down, with the
// reason the command gives for it. Raised in Python as afmclean.ScanError,
// whose reason and path attributes hold the two parts.
class ScanRefused : public std::runtime_error {
public:
    ScanRefused(std::string path, std::string reason);

    const std::string& path() const { return where; }
    const std::string& reason() const { return why; }

private:
    std::string where;  // the file, or "<bytes>" for a scan read from memory
    std::string why;
};

}  // namespace afmpython
