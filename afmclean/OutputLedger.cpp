#include "afmclean/OutputLedger.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afm/SafeFileWriter.h"
#include "afmclean/ExactPath.h"

namespace afmclean {

namespace {

namespace fs = std::filesystem;

using OutputKey = std::pair<std::string, std::string>;  // path, digest

// The ledger's lines parsed: each entry with where its line lies in the
// text, and the entry find() gives for each output.
struct ParsedLedger {
    std::vector<LedgerEntry> entries;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // each entry's line: start, length
    std::map<OutputKey, std::size_t> byOutput;
    std::vector<std::size_t> live;  // the entries find() can give, in order
    std::size_t lines = 0;          // every line, also those that parse as nothing
};

ParsedLedger parseLedger(const std::string& content)
{
    ParsedLedger parsed;
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::size_t lineStart = start;
        start = end + 1;
        ++parsed.lines;
        const nlohmann::ordered_json line =
            nlohmann::ordered_json::parse(content.begin() + static_cast<std::ptrdiff_t>(lineStart),
                                          content.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        if (!line.is_object() || !line.contains("outputs") || !line["outputs"].is_array())
            continue;
        LedgerEntry entry;
        entry.inputSha256 = line.value("input_sha256", "");
        entry.settings = line.value("settings", nlohmann::ordered_json::object());
        entry.width = line.value("width", 0);
        entry.height = line.value("height", 0);
        entry.numbers = line.value("numbers", nlohmann::ordered_json::object());
        entry.heldAtEnds = line.value("held_at_ends", -1LL);
        entry.physical = line.value("physical", nlohmann::ordered_json::object());
        parsed.entries.push_back(entry);
        parsed.spans.emplace_back(lineStart, end - lineStart);
        for (const nlohmann::ordered_json& output : line["outputs"])
            if (output.is_object())
                parsed.byOutput[{getPath(output, "path"), output.value("sha256", "")}] = parsed.entries.size() - 1;
    }
    std::vector<bool> found(parsed.entries.size(), false);
    for (const auto& named : parsed.byOutput)
        found[named.second] = true;
    for (std::size_t k = 0; k < found.size(); ++k)
        if (found[k])
            parsed.live.push_back(k);
    return parsed;
}

// The whole of an open file; false with the system's reason.
bool readWhole(int fd, std::string* content, std::string* reason)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *reason = std::strerror(errno);
            return false;
        }
        content->append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

OutputLedger::OutputLedger(std::string outputDir) : path(std::move(outputDir) + "/" + FILE_NAME) {}

OutputLedger::~OutputLedger()
{
    if (fd >= 0)
        close(fd);
}

bool OutputLedger::refresh(std::string* reason)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 ||
        (info.st_size == loadedSize && info.st_dev == loadedDevice && info.st_ino == loadedInode))
        return true;
    return read(reason, &deadLines);
}

bool OutputLedger::load(std::string* reason)
{
    return read(reason, &deadLines);
}

bool OutputLedger::read(std::string* reason, std::size_t* dead)
{
    entries.clear();
    byOutput.clear();
    *dead = 0;
    loadedSize = 0;
    loadedDevice = loadedInode = 0;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        if (errno == ENOENT)
            return true;
        *reason = path + ": " + std::strerror(errno);
        return false;
    }
    // The size before the lines are read: lines appended meanwhile make
    // the file longer than this, so that refresh() reads them.
    struct stat info;
    if (fstat(file, &info) == 0) {
        loadedSize = static_cast<long long>(info.st_size);
        loadedDevice = info.st_dev;
        loadedInode = info.st_ino;
    }
    std::string content, why;
    const bool whole = readWhole(file, &content, &why);
    close(file);
    if (!whole) {
        *reason = path + ": " + why;
        return false;
    }
    const ParsedLedger parsed = parseLedger(content);
    entries = parsed.entries;
    byOutput = parsed.byOutput;
    *dead = parsed.lines - parsed.live.size();
    return true;
}

void OutputLedger::compact()
{
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (held < 0)
        return;
    // With the lock no appender is mid-line, and none adds a line until the
    // file is replaced; a file replaced while this waited for the lock was
    // compacted by another run. A ledger under a link, or with other
    // names, is left as it is: replacing this name would part it from them.
    struct stat locked, named;
    std::string content, unread;
    if (flock(held, LOCK_EX) != 0 || fstat(held, &locked) != 0 || lstat(path.c_str(), &named) != 0 ||
        locked.st_dev != named.st_dev || locked.st_ino != named.st_ino || locked.st_nlink != 1 ||
        !readWhole(held, &content, &unread)) {
        close(held);
        return;
    }
    const ParsedLedger parsed = parseLedger(content);
    if (parsed.live.size() < parsed.lines) {
        std::string kept;
        for (std::size_t k : parsed.live)
            kept.append(content, parsed.spans[k].first, parsed.spans[k].second).push_back('\n');
        afm::SafeFileWriter writer(path.c_str());
        writer.write(kept.data(), kept.size());
        if (writer.commit()) {
            // The new name is made durable before any appender writes to the
            // new file: a line made durable there is not to be lost with a
            // rename that a crash takes back.
            const int folder = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                fsync(folder);
                close(folder);
            }
            std::size_t dead = 0;
            if (!read(&unread, &dead)) {  // what was read under the lock is the same
                entries = parsed.entries;
                byOutput = parsed.byOutput;
            }
        }
    }
    close(held);
}

const LedgerEntry* OutputLedger::find(const std::string& output, const std::string& sha256) const
{
    const auto it = byOutput.find({output, sha256});
    return it == byOutput.end() ? nullptr : &entries[it->second];
}

bool OutputLedger::open(std::string* reason)
{
    // Opened first: a ledger that cannot be appended to is not replaced
    // either. The first append opens the compacted file.
    if (!openToAppend(reason))
        return false;
    if (deadLines > 0)
        compact();
    deadLines = 0;
    return true;
}

bool OutputLedger::openToAppend(std::string* reason)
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
    if (fd < 0) {
        *reason = path + ": " + std::strerror(EBADF);
        return false;
    }
    if (!lockCurrentFile(reason))
        return false;
    const std::string line = (lineCut ? "\n" : "") + entry.dump() + "\n";
    const ssize_t n = ::write(fd, line.data(), line.size());
    const int writeError = errno;
    // A write that put nothing there leaves the file's end as it was (cut
    // or not); one that put part of the line there cuts it.
    if (n > 0)
        lineCut = n < static_cast<ssize_t>(line.size());
    const bool written = n == static_cast<ssize_t>(line.size());
    const bool durable = written && fdatasync(fd) == 0;
    const int syncError = errno;
    flock(fd, LOCK_UN);
    if (!durable) {
        *reason = path + ": " + std::strerror(n < 0 ? writeError : !written ? ENOSPC : syncError);
        return false;
    }
    return true;
}

bool OutputLedger::lockCurrentFile(std::string* reason)
{
    // A compaction holds its lock until the new file has the name, so that
    // once the lock is had here, the file under the name is the one to write.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (flock(fd, LOCK_SH) != 0)
            return true;  // a file system without locks: no compaction replaces the file either
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return true;
        close(fd);
        fd = -1;
        if (!openToAppend(reason))
            return false;
    }
    return true;
}

}  // namespace afmclean
