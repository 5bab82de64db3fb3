#pragma once

#include <set>
#include <string>
#include <utility>

namespace afm {

// The files a window has read its scans and pictures from. A save never
// replaces one of them: they hold the instrument's raw data, which nothing
// can bring back, while a result can always be written under another name.
// A file is known by its identity on disk (device and inode), so another
// spelling of its path, a symbolic link to it or a hard link is the same file.
class OpenedFiles {
public:
    // What saving to a path would replace: nothing (no file there, or a
    // folder, which the writer then refuses with its reason), a file of that
    // name, or a file this window opened.
    enum class Replaces { Nothing, AnotherFile, OpenedFile };

    // Takes the file at path as opened; nothing when it cannot be looked at.
    void remember(const std::string& path);
    Replaces bySaving(const std::string& path) const;

private:
    std::set<std::pair<unsigned long long, unsigned long long>> files;
};

}  // namespace afm
