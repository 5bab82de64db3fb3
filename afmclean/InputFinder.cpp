#include "afmclean/InputFinder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "afm/AfmLayout.h"

namespace fs = std::filesystem;

namespace afmclean {

namespace {

bool identity(const std::string& path, std::pair<unsigned long long, unsigned long long>* id)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    *id = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return true;
}

std::string joined(const std::string& folder, const std::string& relative)
{
    if (folder.empty() || folder.back() == '/')
        return folder + relative;
    return folder + "/" + relative;
}

}  // namespace

InputFinder::InputFinder(std::string outputDir_, std::istream& pathsIn_)
    : outputDir(std::move(outputDir_)), pathsIn(pathsIn_)
{
}

std::string mirroredPathOfFile(const std::string& path)
{
    const fs::path p = fs::path(path).lexically_normal();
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
    for (const std::string& input : inputs)
        if (!addInput(input))
            return false;
    std::sort(found.begin(), found.end(), [](const ScanInput& a, const ScanInput& b) { return a.path < b.path; });
    std::sort(others.begin(), others.end());
    return true;
}

bool InputFinder::addInput(const std::string& input)
{
    if (input == "-") {
        if (stdinRead)
            return true;
        stdinRead = true;
        std::string line;
        while (std::getline(pathsIn, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line != "-" && !addInput(line))
                return false;
        }
        return true;
    }
    struct stat info;
    if (stat(input.c_str(), &info) != 0) {
        message = input + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode))
        return walk(input);
    addFile(input, mirroredPathOfFile(input));
    return true;
}

void InputFinder::addFile(const std::string& path, const std::string& relative)
{
    std::pair<unsigned long long, unsigned long long> id;
    if (!identity(path, &id) || !seen.insert(id).second)
        return;
    ScanInput scan{path, relative, 0};
    if (looksLikeScan(path, &scan.bytes))
        found.push_back(scan);
    else
        others.push_back(path);
}

bool InputFinder::walk(const std::string& root)
{
    std::pair<unsigned long long, unsigned long long> outputId;
    const bool outputExists = identity(outputDir, &outputId);
    std::vector<std::pair<std::string, std::string>> files;  // path, relative
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code statError;
        if (entry.is_directory(statError)) {
            std::pair<unsigned long long, unsigned long long> id;
            if (entry.is_symlink(statError) ||
                (outputExists && identity(entry.path().string(), &id) && id == outputId))
                it.disable_recursion_pending();
            continue;
        }
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        files.emplace_back(joined(root, relative), relative);
    }
    if (error) {
        message = root + ": " + error.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const auto& [path, relative] : files)
        addFile(path, relative);
    return true;
}

bool InputFinder::isInput(const std::string& path) const
{
    std::pair<unsigned long long, unsigned long long> id;
    return identity(path, &id) && seen.count(id) > 0;
}

}  // namespace afmclean
