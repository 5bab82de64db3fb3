#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "afm/WriteResult.h"

namespace afm {

// Writes a file without ever leaving a damaged one behind: the bytes go to a
// temporary file in the target's folder, which replaces the target only once
// everything was written and the file closed without error. A writer that is
// destroyed without commit() removes its temporary file.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const char* target);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Null when the temporary file could not be made.
    FILE* file() const { return stream; }

    // Writes n bytes; remembers the first failure for commit().
    void write(const void* bytes, std::size_t n);

    // Closes the temporary file and renames it over the target. Ok when the
    // target now holds exactly what was written, else the first failure's reason.
    WriteResult commit();
    // The same, once check has passed the closed temporary file (given by its
    // path); a check that returns a reason keeps the target as it was.
    WriteResult commit(const std::function<std::string(const char* temporaryPath)>& check);

private:
    std::string target;
    std::string temporary;
    FILE* stream = nullptr;
    int error = 0;  // errno of the first failure
};

}  // namespace afm

