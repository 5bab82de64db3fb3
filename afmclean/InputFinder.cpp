/*
 * Sorts the named inputs into scans, further paths of scans already met, paths with a problem, and
 * other files. find hands each input to addInput, which reads more paths from the stream for "-",
 * sends folders to walk and the rest to addFile; walk calls addFile for files and itself for
 * folders. A file is known by device and inode in seen, which these steps share, so the order of
 * the inputs decides which of its paths counts as the first. The lists are sorted only after every
 * input has been taken.
 */
#include "afmclean/InputFinder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "afm/AfmLayout.h"
#include "afm/SafeFileWriter.h"

namespace fs = std::filesystem;

namespace afmclean {

namespace {

// stat follows links, so a link and its target give the same pair, as do two hard links to one
// file. *id is left untouched on failure.
bool identity(const std::string& path, std::pair<unsigned long long, unsigned long long>* id)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    *id = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return true;
}

std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Why stat failed on a path found in a folder, in words: a link that leads
// nowhere says so.
std::string statFailure(const std::string& path, int error)
{
    struct stat info;
    // stat follows the link and lstat does not: ENOENT from the first with success from the second
    // means that the link exists and its target does not.
    if (error == ENOENT && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return "it is a link to nothing (broken link)";
    if (error == ELOOP)
        return "it is a link in a loop of links (" + std::string(std::strerror(error)) + ")";
    return std::string("it cannot be looked at: ") + std::strerror(error);
}

// The first bytes of a file that failed the key searches hold a header
// whose lines end in a carriage return alone: the key lines are there, no
// line feed is.
bool hasCarriageReturnLines(const std::string& path)
{
    afm::InputFile input = afm::InputFile::open(path.c_str());
    if (input.status() != afm::ReadStatus::Ok)
        return false;
    char head[8192];
    const std::size_t n = std::fread(head, 1, sizeof head, input.stream());
    // Built with the length n, so zero bytes in the head do not end the text early.
    const std::string text(head, n);
    return text.find("\\Data offset:") != std::string::npos && text.find('\n') == std::string::npos &&
           text.find('\r') != std::string::npos;
}

// The folder's name for outputs under OUTDIR: "dayA" for dayA/, /data/dayA, ./dayA/.
std::string folderName(const std::string& folder)
{
    fs::path p = fs::path(folder).lexically_normal();
    // A trailing slash leaves an empty last element: "/data/dayA/" steps up to "/data/dayA", whose
    // filename is "dayA".
    if (!p.has_filename())
        p = p.parent_path();
    std::string name = p.filename().generic_string();
    // These names say nothing about the folder, so the absolute path is asked: "." inside
    // /data/dayA normalizes to "/data/dayA/", whose parent_path ends in "dayA".
    if (name.empty() || name == "." || name == "..")
        name = fs::absolute(folder).lexically_normal().parent_path().filename().generic_string();
    return name;
}

ScanInput scanInput(const std::string& path, const std::string& relative, const afm::AfmInput& judged)
{
    ScanInput scan;
    scan.path = path;
    scan.relative = relative;
    scan.bytes = judged.input.size();
    scan.width = judged.layout.width;
    scan.height = judged.layout.height;
    return scan;
}

}  // namespace

InputFinder::InputFinder(std::string outputDir_, std::istream& pathsIn_)
    : outputDir(std::move(outputDir_)), pathsIn(pathsIn_)
{
}

std::string mirroredPathOfFile(const std::string& path)
{
    const fs::path p = fs::path(path).lexically_normal();
    // After normalizing, a relative path can hold ".." only at its front, so testing the first
    // element is enough. "dayA/../b/x.001" gives "b/x.001", while "../x.001" and "/data/x.001"
    // both give "x.001".
    const bool inside = p.is_relative() && !p.empty() && *p.begin() != ".." && p.has_filename();
    return inside ? p.generic_string() : fs::path(path).filename().generic_string();
}

bool InputFinder::looksLikeScan(const std::string& path, long long* bytes)
{
    // A header that is judged and refused still makes a scan: the run reports why.
    const afm::AfmInput judged = afm::judgeAfm(afm::InputFile::open(path.c_str()));
    if (judged.input.status() != afm::ReadStatus::Ok)
        return false;
    *bytes = judged.input.size();
    return judged.layout.hasOffset && judged.layout.hasWidth && judged.layout.hasHeight;
}

bool InputFinder::find(const std::vector<std::string>& inputs)
{
    // Folders are counted before the first one is walked, because the prefix decision applies to
    // all of them: with dayA and dayB named, dayA/x.001 goes under "dayA/x.001"; with dayA alone
    // it goes under "x.001".
    int folders = 0;
    for (const std::string& input : inputs) {
        struct stat info;
        folders += input != "-" && stat(input.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    underFolderNames = folders >= 2;
    for (const std::string& input : inputs)
        if (!addInput(input))
            return false;
    const auto byPath = [](const ScanInput& a, const ScanInput& b) { return a.path < b.path; };
    std::sort(found.begin(), found.end(), byPath);
    std::sort(problems.begin(), problems.end(), byPath);
    std::sort(seconds.begin(), seconds.end(), byPath);
    std::sort(others.begin(), others.end());
    return true;
}

bool InputFinder::addInput(const std::string& input)
{
    if (input == "-") {
        // The stream can be read only once, so a second "-" adds nothing.
        if (stdinRead)
            return true;
        stdinRead = true;
        std::string line;
        while (std::getline(pathsIn, line)) {
            // Lists written with carriage return and line feed leave the carriage return on the
            // line, where it would become part of the path.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Each line is taken like a named input, folders included. "-" is skipped here, since
            // the stream is already being read.
            if (!line.empty() && line != "-" && !addInput(line))
                return false;
        }
        return true;
    }
    struct stat info;
    if (stat(input.c_str(), &info) != 0) {
        // Kept at once, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link;
        // When lstat fails too, the name itself does not exist and the whole search stops with
        // message set. A broken link passes lstat and is only listed as a problem.
        if (error == ENOENT && lstat(input.c_str(), &link) != 0) {
            message = input + ": " + std::strerror(error);
            return false;
        }
        addProblem(input, mirroredPathOfFile(input), statFailure(input, error));
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        std::pair<unsigned long long, unsigned long long> id;
        // folderSeen holds only folders given as inputs. A folder named beside its parent is
        // walked again, and its files are then caught by seen in addFile.
        if (identity(input, &id) && !folderSeen.insert(id).second)
            return true;  // the same folder named twice
        walk(input, underFolderNames ? folderName(input) : std::string());
    } else {
        addFile(input, mirroredPathOfFile(input));
    }
    return true;
}

void InputFinder::addProblem(const std::string& path, const std::string& relative, const std::string& reason)
{
    ScanInput problem;
    problem.path = path;
    problem.relative = relative;
    problem.unreadable = reason;
    problems.push_back(problem);
}

void InputFinder::addFile(const std::string& path, const std::string& relative)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        addProblem(path, relative, statFailure(path, errno));
        return;
    }
    const Identity id{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    // Entered before the file is opened or judged, so isInput also answers true for files that are
    // no scan or cannot be opened.
    const bool first = seen.insert(id).second;
    afm::AfmInput judged = afm::judgeAfm(afm::InputFile::open(path.c_str()));
    // Comes before the test for a second path, so every path of a file that cannot be opened is
    // listed with its reason.
    if (judged.input.status() == afm::ReadStatus::CannotOpen) {
        addProblem(path, relative,
                   std::string("it cannot be opened: ") + std::strerror(judged.input.openError()));
        return;
    }
    const bool scan = judged.input.status() == afm::ReadStatus::Ok && judged.layout.hasOffset &&
                      judged.layout.hasWidth && judged.layout.hasHeight;
    // A second path of a scan is listed with the path it was first reached by; a second path of
    // another file is left out, so others counts it once.
    if (!first) {
        if (scan) {
            ScanInput second = scanInput(path, relative, judged);
            second.sameAs = firstPaths[id];
            seconds.push_back(second);
        }
        return;
    }
    firstPaths[id] = path;
    if (scan) {
        found.push_back(scanInput(path, relative, judged));
    } else if (judged.input.status() == afm::ReadStatus::Ok && hasCarriageReturnLines(path)) {
        addProblem(path, relative,
                   "its header lines end in a carriage return alone, as after a conversion of its line endings "
                   "by a text transfer; the readers need lines that end in a line feed");
        // Marks the entry addProblem has just appended, so the two calls must stay together.
        problems.back().refusedAtSight = true;
    } else {
        others.push_back(path);
    }
}

void InputFinder::walk(const std::string& folder, const std::string& relative)
{
    std::pair<unsigned long long, unsigned long long> outputId, id;
    // An OUTDIR that does not exist yet has no identity and cannot be met in the walk, so nothing
    // is compared with it then.
    const bool outputExists = identity(outputDir, &outputId);
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        addProblem(folder, relative, std::string("the folder cannot be read: ") + std::strerror(errno));
        return;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && !afm::SafeFileWriter::isTemporaryName(name))
            names.push_back(name);
    }
    // Saved before closedir, which may change errno. After an error the names read so far are
    // dropped and the folder is listed as one problem.
    const int listError = errno;
    closedir(listing);
    if (listError != 0) {
        addProblem(folder, relative, std::string("the folder cannot be read to its end: ") + std::strerror(listError));
        return;
    }
    // readdir gives names in no set order; sorting makes the first path of a file with several
    // names the same on each run.
    std::sort(names.begin(), names.end());
    // Files first in name order, then each folder's files, as a sorted walk gives them.
    std::vector<std::pair<std::string, std::string>> folders;
    for (const std::string& name : names) {
        const std::string path = joined(folder, name);
        const std::string below = joined(relative, name);
        struct stat info, link;
        if (stat(path.c_str(), &info) != 0) {
            addProblem(path, below, statFailure(path, errno));
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // stat has already followed the link, so lstat is needed to see it. Skipping links to
            // folders keeps the walk from going round in a loop; links to files still go to
            // addFile.
            const bool isLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
            if (isLink || (outputExists && identity(path, &id) && id == outputId))
                continue;
            folders.emplace_back(path, below);
            continue;
        }
        addFile(path, below);
    }
    // The listing is closed by now, so deep trees do not hold one open folder per level.
    for (const auto& [path, below] : folders)
        walk(path, below);
}

bool InputFinder::isInput(const std::string& path) const
{
    std::pair<unsigned long long, unsigned long long> id;
    return identity(path, &id) && seen.count(id) > 0;
}

}  // namespace afmclean
