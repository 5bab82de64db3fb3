#include "afm/fltk/OpenedFiles.h"

#include <sys/stat.h>

namespace afm {

void OpenedFiles::remember(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        files.emplace(static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino));
}

// A name that cannot be looked at (no file, a folder that cannot be
// searched) replaces nothing the window knows of; the write then fails or
// succeeds on its own terms.
OpenedFiles::Replaces OpenedFiles::bySaving(const std::string& path) const
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return Replaces::Nothing;
    const std::pair<unsigned long long, unsigned long long> id(static_cast<unsigned long long>(info.st_dev),
                                                               static_cast<unsigned long long>(info.st_ino));
    return files.count(id) != 0 ? Replaces::OpenedFile : Replaces::AnotherFile;
}

}  // namespace afm
