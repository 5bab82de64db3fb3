#include "afmclean/OutputLedger.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "afmclean/ExactPath.h"

namespace afmclean {

OutputLedger::OutputLedger(std::string outputDir) : path(std::move(outputDir) + "/" + FILE_NAME) {}

OutputLedger::~OutputLedger()
{
    if (fd >= 0)
        close(fd);
}

bool OutputLedger::refresh(std::string* reason)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || info.st_size == loadedSize)
        return true;
    entries.clear();
    byOutput.clear();
    return load(reason);
}

bool OutputLedger::load(std::string* reason)
{
    struct stat info;
    loadedSize = stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return true;
        *reason = path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!parsed.is_object() || !parsed.contains("outputs") || !parsed["outputs"].is_array())
            continue;
        LedgerEntry entry;
        entry.inputSha256 = parsed.value("input_sha256", "");
        entry.settings = parsed.value("settings", nlohmann::ordered_json::object());
        entry.width = parsed.value("width", 0);
        entry.height = parsed.value("height", 0);
        entry.numbers = parsed.value("numbers", nlohmann::ordered_json::object());
        entry.heldAtEnds = parsed.value("held_at_ends", -1LL);
        entry.physical = parsed.value("physical", nlohmann::ordered_json::object());
        entries.push_back(entry);
        for (const nlohmann::ordered_json& output : parsed["outputs"])
            if (output.is_object())
                byOutput[{getPath(output, "path"), output.value("sha256", "")}] = entries.size() - 1;
    }
    if (in.bad()) {
        *reason = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

const LedgerEntry* OutputLedger::find(const std::string& output, const std::string& sha256) const
{
    const auto it = byOutput.find({output, sha256});
    return it == byOutput.end() ? nullptr : &entries[it->second];
}

bool OutputLedger::open(std::string* reason)
{
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = path + ": " + std::strerror(errno);
        return false;
    }
    // A line cut short at its end (a full disk) is ended before the next one.
    char last = '\n';
    const off_t size = lseek(fd, 0, SEEK_END);
    lineCut = size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n';
    return true;
}

bool OutputLedger::append(const ScanRecord& record, const nlohmann::ordered_json& settings, std::string* reason)
{
    nlohmann::ordered_json entry = {
        {"input_sha256", record.sha256}, {"settings", settings}, {"width", record.width},
        {"height", record.height},       {"numbers", record.numbers}, {"held_at_ends", record.heldAtEnds},
        {"physical", record.physical},
    };
    putPath(entry, "input", record.input.path);
    nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
    for (const OutputRecord& output : record.outputs) {
        if (output.sha256.empty() || output.kept)
            continue;
        nlohmann::ordered_json item = {{"kind", outputKindName(output.kind)}};
        putPath(item, "path", output.path);
        item["sha256"] = output.sha256;
        outputs.push_back(item);
    }
    entry["outputs"] = outputs;
    std::lock_guard<std::mutex> guard(lock);
    const std::string line = (lineCut ? "\n" : "") + entry.dump() + "\n";
    if (fd < 0) {
        *reason = path + ": " + std::strerror(EBADF);
        return false;
    }
    const ssize_t n = ::write(fd, line.data(), line.size());
    // A write that put nothing there leaves the file's end as it was (cut
    // or not); one that put part of the line there cuts it.
    if (n > 0)
        lineCut = n < static_cast<ssize_t>(line.size());
    if (n != static_cast<ssize_t>(line.size()) || fdatasync(fd) != 0) {
        *reason = path + ": " + std::strerror(n < 0 ? errno : n != static_cast<ssize_t>(line.size()) ? ENOSPC : errno);
        return false;
    }
    return true;
}

}  // namespace afmclean
