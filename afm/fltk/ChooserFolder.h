#pragma once

#include <string>

namespace afm {

// Where a file chooser starts: at first in a preferred folder when that
// folder exists (else in the current folder), and once a file was loaded or
// saved through the chooser, in that file's folder.
class ChooserFolder {
public:
    explicit ChooserFolder(const char* preferred);

    // The folder to start in; empty for the current folder.
    std::string start() const;
    // Takes the folder of path (which names a file) for the next start.
    void remember(const std::string& path);

private:
    std::string preferred;
    std::string last;
};

}  // namespace afm
