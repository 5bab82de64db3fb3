#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "afm/ReadStatus.h"
#include "tests/support/TestFiles.h"

using namespace afm;

// What a reader makes of a file: accepted with its size, or refused with a reason.
struct Outcome {
    afm::ReadStatus status;
    int width;
    int height;
};

inline Outcome accepted(int width, int height)
{
    return {afm::ReadStatus::Ok, width, height};
}

inline Outcome refused(afm::ReadStatus why)
{
    return {why, 0, 0};
}

// Where the damaged "file" is: bytes in a regular file, or something else at the path.
enum class PathKind { RegularFile,
                      Directory,
                      Missing,
                      NamedPipe };

struct DamagedAfm {
    const char* name;
    const char* description;
    std::function<std::string()> bytes;
    PathKind kind;
    Outcome headerScan;  // scanAfmLayout + checkAfmLayout, shared by both programs
    Outcome ostrel;      // ImageAFM
    Outcome vanmoro;     // Signal1D::load
    // Its key lines lie among the bytes the samples of a saved image
    // overwrite: a cleaned image cannot be saved so as to be read back.
    bool cleanedSaveRefused = false;
};

struct DamagedPnm {
    const char* name;
    const char* description;
    std::function<std::string()> bytes;
    PathKind kind;
    Outcome ostrel;  // ImageGray(path)
};

const std::vector<DamagedAfm>& damagedAfmFiles();

// Test parameters print as their names.
inline void PrintTo(const DamagedAfm& row, std::ostream* out)
{
    *out << row.name;
}
inline void PrintTo(const DamagedPnm& row, std::ostream* out)
{
    *out << row.name;
}
const std::vector<DamagedPnm>& damagedPnmFiles();

// Puts the case's file (or directory, or nothing, or pipe) at path.
void placeDamagedFile(const std::string& path, PathKind kind, const std::function<std::string()>& bytes);

// A folder of its own for a test, removed with everything in it.

// The samples of the 16 x 8 synthetic scans the table starts from, lying at this offset.
constexpr int TABLE_DATA_OFFSET = 40960;
