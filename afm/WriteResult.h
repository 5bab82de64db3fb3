#pragma once

#include <cstring>
#include <string>

namespace afm {

// What a writer reports: nothing when the whole file was written, else the
// reason in the C library's words ("No such file or directory").
class WriteResult {
public:
    WriteResult() = default;
    static WriteResult failure(std::string reason) { return WriteResult(std::move(reason)); }
    // The reason errno names.
    static WriteResult failureOfErrno(int error) { return WriteResult(std::strerror(error)); }

    bool ok() const { return why.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& reason() const { return why; }

private:
    explicit WriteResult(std::string reason) : why(std::move(reason)) {}
    std::string why;
};

}  // namespace afm
