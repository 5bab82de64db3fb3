#include "afmclean/RunPlan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "afmclean/InputFinder.h"
#include "afmclean/Method.h"
#include "afmclean/Options.h"
#include "afmclean/OutputLedger.h"
#include "afmclean/ScanJob.h"
#include "afmclean/Shard.h"
#include "afmclean/Sha256.h"

namespace fs = std::filesystem;

namespace afmclean {

namespace {

// The names the run's own record takes at the top of OUTDIR.
bool isRecordName(const std::string& path)
{
    return path == "report.json" || path == "index.html" || path == OutputLedger::FILE_NAME;
}

ScanRecord decided(const ScanInput& input, Outcome outcome, const std::string& reason)
{
    ScanRecord record;
    record.input = input;
    record.width = input.width;
    record.height = input.height;
    record.outcome = outcome;
    record.reason = reason;
    return record;
}

// Two scans whose outputs would have the same name: the later one in input
// order is refused, the earlier one keeps the name.
void refuseClashes(std::vector<ScanRecord>& records)
{
    std::map<std::string, std::string> owner;  // output path -> input path
    for (ScanRecord& record : records) {
        if (record.outcome != Outcome::Interrupted)
            continue;
        std::string clash;
        for (const OutputRecord& output : record.outputs) {
            if (isRecordName(output.path))
                clash = "the run's own record (" + output.path + ")";
            auto it = owner.find(output.path);
            if (it != owner.end())
                clash = "those of " + it->second;
        }
        if (!clash.empty()) {
            record.outcome = Outcome::Refused;
            record.reason = "its outputs would go where " + clash + " go";
            record.outputs.clear();
            continue;
        }
        for (const OutputRecord& output : record.outputs)
            owner[output.path] = record.input.path;
    }
}

// The longest file name the file system of OUTDIR (or of the folder it will
// be made in) takes.
long nameMax(const std::string& outputDir)
{
    fs::path folder = fs::absolute(outputDir);
    std::error_code error;
    while (!folder.empty() && !fs::exists(folder, error) && folder != folder.parent_path())
        folder = folder.parent_path();
    const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? most : 255;
}

// A scan whose output name the file system cannot take is refused before
// any of its outputs is written.
void refuseLongNames(std::vector<ScanRecord>& records, long most)
{
    for (ScanRecord& record : records) {
        if (record.outcome != Outcome::Interrupted)
            continue;
        for (const OutputRecord& output : record.outputs) {
            const std::string name = fs::path(output.path).filename().string();
            if (static_cast<long>(name.size()) <= most)
                continue;
            record.outcome = Outcome::Refused;
            record.reason = "the name of its output " + output.path.substr(0, 40) + "... would be " +
                            std::to_string(name.size()) + " bytes, longer than the " + std::to_string(most) +
                            " a file name may have in OUTDIR";
            record.outputs.clear();
            break;
        }
    }
}

// The band width of a cut must fit each scan: from 1 to half its samples.
void checkBandWidth(const Options& options, const Method& method, const std::vector<ScanRecord>& records,
                    std::vector<std::string>& problems)
{
    if (method.argument != MethodArgument::BandWidth)
        return;
    const double width = options.settings.bandWidth;
    for (const ScanRecord& record : records) {
        const long long samples = static_cast<long long>(record.input.width) * record.input.height;
        if (record.outcome != Outcome::Interrupted || samples <= 0 || width <= samples / 2)
            continue;
        problems.push_back("--" + std::string(method.name) + " " + nlohmann::json(width).dump() +
                           ": the band width must be from 1 to half the samples of each scan, and " +
                           record.input.path + " has " + std::to_string(record.input.width) + " x " +
                           std::to_string(record.input.height) + " = " + std::to_string(samples) +
                           " samples (at most " + std::to_string(samples / 2) + ")");
        return;
    }
}

// What to do with the outputs of a scan that are there already.
void planOutputs(const Options& options, ScanRecord& record, OutputLedger& ledger,
                 const nlohmann::ordered_json& settings, std::vector<std::string>& problems)
{
    // A copy: a refresh for a later output reads the ledger again, which
    // takes away the entries found before it.
    std::optional<LedgerEntry> made;
    bool allKept = true;
    for (OutputRecord& output : record.outputs) {
        const std::string target = (fs::path(options.outputDir) / output.path).string();
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            // Missing: written. Anything but a file in its place: the write
            // fails with the system's reason, and nothing there is replaced.
            allKept = false;
            continue;
        }
        const std::string digest = sha256OfFile(target);
        const LedgerEntry* entry = ledger.find(output.path, digest);
        std::string unread;
        if (entry == nullptr && ledger.refresh(&unread))  // a run beside this one may have just made it
            entry = ledger.find(output.path, digest);
        if (entry == nullptr) {
            problems.push_back(target + " is there and afmclean did not write it (or it was changed since); it "
                                        "is never replaced: move it away or choose another OUTDIR");
            allKept = false;
            continue;
        }
        if (record.sha256.empty())
            record.sha256 = sha256OfFile(record.input.path);
        const bool same = entry->inputSha256 == record.sha256 && entry->settings == settings;
        if (!same && !options.force) {
            problems.push_back(target + " was made " +
                               (entry->inputSha256 != record.sha256
                                    ? std::string("from other bytes of ") + record.input.path + " (the scan changed since)"
                                    : "with other settings (" + entry->settings.dump() + ")") +
                               "; give --force to clean it again with these");
        }
        output.kept = same && !options.force;
        output.sha256 = output.kept ? digest : std::string();
        allKept = allKept && output.kept;
        if (output.kept)
            made = *entry;
    }
    if (allKept && made) {
        record.outcome = Outcome::Skipped;
        record.reason.clear();
        record.width = made->width;
        record.height = made->height;
        record.numbers = made->numbers;
        record.heldAtEnds = made->heldAtEnds;
        record.physical = made->physical;
    }
}

}  // namespace

RunPlan planRun(const Options& options, const ScanJob& job, const InputFinder& finder, OutputLedger& ledger,
                const nlohmann::ordered_json& settings)
{
    RunPlan plan;
    plan.otherFiles = finder.otherFiles();
    for (const ScanInput& scan : finder.scans()) {
        ScanRecord record = decided(scan, Outcome::Interrupted, "not started: the run was stopped first");
        record.outputs = job.plannedOutputs(scan);
        plan.scans.push_back(record);
    }
    for (const ScanInput& problem : finder.unreadable())
        plan.scans.push_back(
            decided(problem, problem.refusedAtSight ? Outcome::Refused : Outcome::Failed, problem.unreadable));
    for (const ScanInput& second : finder.duplicates())
        plan.scans.push_back(decided(second, Outcome::Duplicate, "the same file as " + second.sameAs));
    std::stable_sort(plan.scans.begin(), plan.scans.end(),
                     [](const ScanRecord& a, const ScanRecord& b) { return a.input.path < b.input.path; });

    // Outputs over inputs: the run's record included.
    std::vector<std::string> targets{"report.json", "index.html", OutputLedger::FILE_NAME};
    for (const ScanRecord& record : plan.scans)
        for (const OutputRecord& output : record.outputs)
            targets.push_back(output.path);
    for (const std::string& path : targets) {
        const std::string target = (fs::path(options.outputDir) / path).string();
        if (finder.isInput(target)) {
            plan.problems.push_back("the output " + target + " would replace an input; choose another OUTDIR");
            return plan;
        }
    }
    refuseClashes(plan.scans);
    refuseLongNames(plan.scans, nameMax(options.outputDir));
    checkBandWidth(options, findMethod(options.settings.method), plan.scans, plan.problems);
    // A part of the run (--shard) goes on with its own scans alone, decided
    // with the whole run's inputs in view (clashes, names, band widths), and
    // looks only at what OUTDIR holds of its own outputs, since the other
    // parts write theirs at the same time.
    keepShard(plan.scans, options.shard);
    for (ScanRecord& record : plan.scans)
        if (record.outcome == Outcome::Interrupted)
            planOutputs(options, record, ledger, settings, plan.problems);
    return plan;
}

}  // namespace afmclean
