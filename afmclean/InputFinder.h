#pragma once

#include <istream>
#include <map>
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
// same or another path) is cleaned once, where it was first reached; its
// other paths are listed as duplicates. Nothing found is dropped: a path that
// cannot be looked at (a folder that cannot be read, a file that cannot be
// opened, a broken link, a path too long) is listed with the system's reason.
// When two or more folders are named, each one's outputs go under its name.
class InputFinder {
public:
    InputFinder(std::string outputDir, std::istream& pathsIn);

    // False, with error() set, when a named input does not exist.
    bool find(const std::vector<std::string>& inputs);

    // Sorted by path.
    const std::vector<ScanInput>& scans() const { return found; }
    // Paths that could not be looked at, each with its reason (unreadable),
    // and scans whose header was refused at sight; sorted by path.
    const std::vector<ScanInput>& unreadable() const { return problems; }
    // Second paths of scans found before (sameAs).
    const std::vector<ScanInput>& duplicates() const { return seconds; }
    const std::vector<std::string>& otherFiles() const { return others; }
    const std::string& error() const { return message; }
    // Whether path names one of the files found (scan or not), by identity.
    bool isInput(const std::string& path) const;

    // Whether the header of the file at path holds the three key lines in order.
    static bool looksLikeScan(const std::string& path, long long* bytes);

private:
    using Identity = std::pair<unsigned long long, unsigned long long>;  // device, inode

    bool addInput(const std::string& input);
    void addFile(const std::string& path, const std::string& relative);
    void walk(const std::string& folder, const std::string& relative);
    void addProblem(const std::string& path, const std::string& relative, const std::string& reason);

    std::string outputDir;
    std::istream& pathsIn;
    bool stdinRead = false;
    bool underFolderNames = false;
    std::set<Identity> seen;
    std::set<Identity> folderSeen;
    std::map<Identity, std::string> firstPaths;
    std::vector<ScanInput> found;
    std::vector<ScanInput> problems;
    std::vector<ScanInput> seconds;
    std::vector<std::string> others;
    std::string message;
};

// Where the outputs of a file given by itself go under OUTDIR: a relative path
// that stays inside the current folder is kept (so a "find" pipe keeps its
// folders), anything else gives the file's name.
std::string mirroredPathOfFile(const std::string& path);

}  // namespace afmclean
