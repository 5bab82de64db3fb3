/*
 * Writes a run's report and index page, and clears away temporary files left by dead writers. Both
 * files go through SafeFileWriter, whose own tests of name and staleness also decide what the
 * clean-up removes.
 */
#include "afmclean/RecordFiles.h"

#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <unistd.h>

#include "afm/SafeFileWriter.h"
#include "afmclean/IndexPage.h"
#include "afmclean/Report.h"

namespace fs = std::filesystem;

namespace afmclean {

namespace {

bool writeText(const std::string& path, const std::string& text)
{
    afm::SafeFileWriter file(path.c_str());
    file.write(text.data(), text.size());
    return file.commit().ok();
}

}  // namespace

std::string localTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &parts);
    return text;
}

// The index page is tried only once the report is written. The report's text is returned even when
// writing fails, so the caller still has it.
std::string writeRunRecord(const RunRecord& run, const std::string& folder, const std::string& reportName,
                           bool withIndex, bool* written)
{
    const std::string report = reportText(run);
    *written = writeText((fs::path(folder) / reportName).string(), report) &&
               (!withIndex || writeText((fs::path(folder) / "index.html").string(), indexPage(run)));
    return report;
}

void removeStaleTemporaries(const std::string& folder)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> folders;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        if (afm::SafeFileWriter::isTemporaryName(name)) {
            // The name alone is not enough: a writer still at work has a temporary file with such
            // a name too.
            if (afm::SafeFileWriter::isStaleTemporary(path))
                unlink(path.c_str());
        } else if (name != "." && name != ".." && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            // Some file systems give no entry type, so DT_UNKNOWN is kept as a possible folder and
            // settled below.
            folders.push_back(path);
        }
    }
    closedir(listing);
    // Done after closedir, so that a deep tree does not hold one open listing per level.
    // symlink_status does not follow links, which keeps the walk inside folder and out of link
    // cycles.
    for (const std::string& below : folders) {
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(below, error)))
            removeStaleTemporaries(below);
    }
}

}  // namespace afmclean
