#pragma once

#include <istream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "afmclean/ScanInput.h"

namespace afmclean {

// Finds the scans among the inputs of the command line: files, folders
// (searched recursively, in name order, without entering OUTDIR or following
// links to folders) and "-" for paths read from standard input, one a line.
// A file is a scan when its header holds the three key lines in order;
// every other file is counted and left alone. A file reached twice (by the
// same or another path) is taken once, where it was first reached.
class InputFinder {
public:
    InputFinder(std::string outputDir, std::istream& pathsIn);

    // False, with error() set, when an input does not exist or cannot be read.
    bool find(const std::vector<std::string>& inputs);

    // Sorted by path.
    const std::vector<ScanInput>& scans() const { return found; }
    const std::vector<std::string>& otherFiles() const { return others; }
    const std::string& error() const { return message; }
    // Whether path names one of the files found (scan or not), by identity.
    bool isInput(const std::string& path) const;

    // Whether the header of the file at path holds the three key lines in order.
    static bool looksLikeScan(const std::string& path, long long* bytes);

private:
    bool addInput(const std::string& input);
    void addFile(const std::string& path, const std::string& relative);
    bool walk(const std::string& root);

    std::string outputDir;
    std::istream& pathsIn;
    bool stdinRead = false;
    std::set<std::pair<unsigned long long, unsigned long long>> seen;  // device, inode
    std::vector<ScanInput> found;
    std::vector<std::string> others;
    std::string message;
};

// Where the outputs of a file given by itself go under OUTDIR: a relative path
// that stays inside the current folder is kept (so a "find" pipe keeps its
// folders), anything else gives the file's name.
std::string mirroredPathOfFile(const std::string& path);

}  // namespace afmclean
