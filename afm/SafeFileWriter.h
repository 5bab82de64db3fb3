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
//
// The temporary file has a short name of its own (".afmtmp-" and ten random
// letters), so that a target name of any allowed length can be written and a
// file left by a killed process is recognised; the writer holds a lock on it
// until it is renamed or removed, so that a leftover can be told from the file
// of a writer still at work (isStaleTemporary). New files get the permissions
// the process's umask gives them, applied by the system when the file is made
// (the umask itself is never changed, which would race other threads); a
// replaced file's permissions are kept.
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

    // Whether a file name (without its folder) is that of a writer's temporary file.
    static bool isTemporaryName(const std::string& name);
    // Whether the temporary file at path was left by a writer that is gone
    // (killed before it could remove it): no writer holds its lock.
    static bool isStaleTemporary(const std::string& path);

private:
    void release();

    std::string target;
    std::string temporary;
    FILE* stream = nullptr;
    int lockFd = -1;  // a second descriptor of the temporary file, holding its lock until the rename
    int error = 0;    // errno of the first failure
};

}  // namespace afm
