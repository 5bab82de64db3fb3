#include "afm/fltk/ChooserFolder.h"

#include <sys/stat.h>

namespace afm {

static bool isFolder(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

ChooserFolder::ChooserFolder(const char* preferredFolder) : preferred(preferredFolder != nullptr ? preferredFolder : "")
{
}

// Both folders are looked for at every start: one made while the program
// runs is used from then on, and one that went away is passed over.
std::string ChooserFolder::start() const
{
    if (isFolder(last))
        return last;
    return isFolder(preferred) ? preferred : std::string();
}

// A name without a folder lies in the current folder.
void ChooserFolder::remember(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    last = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace afm
