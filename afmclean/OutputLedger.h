#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "afmclean/ScanRecord.h"

namespace afmclean {

// What one scan's outputs were made from, as the ledger keeps it.
struct LedgerEntry {
    std::string inputSha256;
    nlohmann::ordered_json settings;  // the cleaning settings (settingsJson)
    int width = 0;
    int height = 0;
    nlohmann::ordered_json numbers = nlohmann::ordered_json::object();
    long long heldAtEnds = -1;
    nlohmann::ordered_json physical = nlohmann::ordered_json::object();
};

// The record, kept in OUTDIR beside the outputs (the file .afmclean-outputs,
// one JSON line per scan), of every output afmclean wrote there: its path and
// digest, the digest of the input it was made from, the settings and what the
// method reported. A scan's line is appended and made durable before its
// files get their names, so that every output under its name is in the
// ledger even when the run is killed; a file whose path and digest the ledger
// does not hold was not written by afmclean (or was changed since) and is
// never replaced. Lines are appended in one write each, so that two runs
// into the same OUTDIR can append at once.
//
// A line is superseded once every output it names (path and digest) is named
// again by a later line: find() never returns it. A line whose output was
// made again with another digest is not: a run killed between its line and
// its renames leaves the older file under the name, and that file is still
// afmclean's. A run that goes ahead
// (open(), once its plan was found sound) drops the superseded lines its
// load() found, by writing the live ones, as they were, to a temporary file
// that replaces the ledger (killed at any moment, the ledger is the old one
// or the new one, both whole). Appenders hold a shared lock on
// the ledger while they write and the compaction an exclusive one until the
// file is replaced; an appender whose file was replaced since it opened it
// opens the new one, so that no line goes to a file that has no name.
class OutputLedger {
public:
    static constexpr const char* FILE_NAME = ".afmclean-outputs";

    explicit OutputLedger(std::string outputDir);
    ~OutputLedger();
    OutputLedger(const OutputLedger&) = delete;
    OutputLedger& operator=(const OutputLedger&) = delete;

    // Reads the lines there (none when the file is missing); lines that do
    // not parse (the end of a line cut by a full disk) are passed over.
    // False, with the system's reason, when the file is there but cannot be
    // read. The file is left as it is.
    bool load(std::string* reason);
    // The entry that made the file at path (relative to OUTDIR) with that
    // digest, the latest when several did; null when none.
    const LedgerEntry* find(const std::string& path, const std::string& sha256) const;
    // Reads the ledger again if it grew since it was read (another run into
    // the same OUTDIR appended to it); false with the reason when it cannot be read.
    bool refresh(std::string* reason);

    // Opens the ledger to append to, making it when missing: the check that
    // OUTDIR can take files. False with the system's reason. When load()
    // found lines that find() can never give (superseded, or parsing as
    // nothing), the file is then written again without them; a compaction
    // that fails (a full disk) leaves the file as it was and is no failure.
    bool open(std::string* reason);
    // Appends the line of a scan whose outputs are written and about to be
    // named, and makes it durable. False with the system's reason.
    bool append(const ScanRecord& record, const nlohmann::ordered_json& settings, std::string* reason);

private:
    // Reads and parses the file; the number of its lines find() can never
    // return (superseded, or parsing as nothing) in *dead.
    bool read(std::string* reason, std::size_t* dead);
    void compact();
    bool openToAppend(std::string* reason);
    // Takes the shared lock on the file under the ledger's name, opening it
    // again when a compaction replaced the one open; false with the reason.
    bool lockCurrentFile(std::string* reason);

    std::string path;
    long long loadedSize = 0;
    unsigned long long loadedDevice = 0, loadedInode = 0;  // the file read (a compaction gives another)
    std::size_t deadLines = 0;  // lines of the file load() read that find() can never give
    std::vector<LedgerEntry> entries;
    std::map<std::pair<std::string, std::string>, std::size_t> byOutput;  // (path, digest) -> entry
    int fd = -1;
    bool lineCut = false;  // the file ends inside a line
    std::mutex lock;
};

}  // namespace afmclean
