/*
 * Splits one cleaning run between a planning process and its workers. The constructor finds the
 * scans, plans them and prepares the output folder; tasks hands out the records still marked
 * Interrupted, runPlannedScan cleans one of them, and finish puts the results back and writes the
 * report. A scan's index in run.scans ties a task to its result, so that list must keep its order
 * between tasks and finish. Records travel as CBOR packed into strings.
 */
#include "python/src/RunSession.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "afmclean/ExactPath.h"
#include "afmclean/InputFinder.h"
#include "afmclean/Method.h"
#include "afmclean/OutputLedger.h"
#include "afmclean/RecordFiles.h"
#include "afmclean/PendingOutput.h"
#include "afmclean/Report.h"
#include "afmclean/RunPlan.h"
#include "afmclean/ScanJob.h"
#include "ostrel/signal/TransformThreads.h"
#include "python/src/RecordJson.h"
#include "python/src/SettingsArguments.h"
#include "vanmoro/signal/TransformThreads.h"

namespace fs = std::filesystem;

namespace afmpython {

using afmclean::Outcome;
using afmclean::ScanRecord;

namespace {

// The string is a byte container and may hold zero bytes, so its length has to travel with it.
std::string packed(const ScanRecord& record)
{
    const std::vector<std::uint8_t> bytes = nlohmann::ordered_json::to_cbor(recordJson(record));
    return std::string(bytes.begin(), bytes.end());
}

ScanRecord unpacked(const std::string& bytes)
{
    return recordFromJson(nlohmann::ordered_json::from_cbor(bytes.begin(), bytes.end()));
}

// A run from Python says nothing on standard error, as afmclean -q.
std::vector<std::string> quietly(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "-q");
    return arguments;
}

}  // namespace

// words keeps the arguments as given, without the -q that quietly puts in front for chosen. Every
// refusal is thrown as std::invalid_argument with a message ready to show.
RunSession::RunSession(const std::vector<std::string>& arguments, const std::vector<std::string>& inputs,
                       const std::string& outputDir)
    : words(arguments), chosen(SettingsArguments::parse(quietly(arguments), inputs, outputDir))
{
    std::istringstream noPaths;
    afmclean::InputFinder finder(chosen.outputDir, noPaths);
    if (!finder.find(chosen.inputs))
        throw std::invalid_argument(afmclean::shownPath(finder.error()));
    // Unreadable inputs alone are enough for the run to go on. The message counts the rest: "1
    // other file", but "0 other files".
    if (finder.scans().empty() && finder.unreadable().empty())
        throw std::invalid_argument("no scan found (" + std::to_string(finder.otherFiles().size()) + " other file" +
                                    (finder.otherFiles().size() == 1 ? "" : "s") + ")");
    // The ledger is loaded before planning because planRun consults it, and opened only further
    // down, once the folder is sure to exist.
    afmclean::OutputLedger ledger(chosen.outputDir);
    std::string reason;
    if (!ledger.load(&reason))
        throw std::invalid_argument("the record of the outputs in OUTDIR cannot be read: " +
                                    afmclean::shownPath(reason));
    const afmclean::ScanJob job(chosen, afmclean::findMethod(chosen.settings.method));
    afmclean::RunPlan plan = afmclean::planRun(chosen, job, finder, ledger, afmclean::settingsJson(chosen.settings));
    if (!plan.problems.empty()) {
        std::string problems;
        for (const std::string& problem : plan.problems)
            problems += afmclean::shownPath(problem) + "\n";
        throw std::invalid_argument(problems + "nothing was written");
    }
    // The folder is created only after the plan has shown no problems. An existing folder is no
    // error to create_directories, so OUTDIR can be used again; the is_directory test catches a
    // path that is something else.
    std::error_code error;
    fs::create_directories(chosen.outputDir, error);
    if (error || !fs::is_directory(chosen.outputDir))
        throw std::invalid_argument(afmclean::shownPath(chosen.outputDir) + ": " +
                                    (error ? error.message() : "not a folder"));
    if (!ledger.open(&reason))
        throw std::invalid_argument("OUTDIR cannot take files: " + afmclean::shownPath(reason));
    afmclean::removeStaleTemporaries(chosen.outputDir);
    // run points into this same object, so a copied session would point at the other one's
    // options; this is why copying is deleted.
    run.options = &chosen;
    run.started = afmclean::localTime();
    run.scans = std::move(plan.scans);
    run.otherFiles = std::move(plan.otherFiles);
}

std::vector<std::pair<std::size_t, std::string>> RunSession::tasks() const
{
    // Indices are sorted instead of the records, so run.scans keeps its order and each index stays
    // valid for finish.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < run.scans.size(); ++i)
        if (run.scans[i].outcome == Outcome::Interrupted)
            order.push_back(i);
    // Stable, so scans of equal size keep their planned order: sizes 10, 40, 40 give the indices
    // 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return run.scans[a].input.bytes > run.scans[b].input.bytes;
    });
    std::vector<std::pair<std::size_t, std::string>> planned;
    for (std::size_t index : order) {
        // A worker in another folder finds the scan by its whole path.
        ScanRecord record = run.scans[index];
        // Only the copy gets the absolute path; finish puts the planned one back, so the report
        // shows the path as it was found.
        record.input.path = fs::absolute(record.input.path).string();
        planned.emplace_back(index, packed(record));
    }
    return planned;
}

std::string RunSession::finish(const std::vector<std::pair<std::size_t, std::string>>& done, bool* recorded)
{
    for (const auto& [index, bytes] : done) {
        // Accepting a record replaces the Interrupted outcome, so a second record for a finished
        // scan is refused. Records accepted before a bad one stay in place, and a scan that gets
        // no record remains Interrupted in the report.
        if (index >= run.scans.size() || run.scans[index].outcome != Outcome::Interrupted)
            throw std::invalid_argument("a task's record is not one of the run's scans still to clean");
        ScanRecord record = unpacked(bytes);
        record.input.path = run.scans[index].input.path;
        run.scans[index] = std::move(record);
    }
    run.finished = afmclean::localTime();
    return afmclean::writeRunRecord(run, chosen.outputDir, "report.json", true, recorded);
}

std::string runPlannedScan(const std::vector<std::string>& arguments, const std::string& outputDir,
                           const std::string& planned, unsigned threads)
{
    // The word "scan" only fills the place of the inputs; the path that is cleaned comes from the
    // planned record.
    const afmclean::Options options = SettingsArguments::parse(arguments, {"scan"}, outputDir);
    const afmclean::ScanJob job(options, afmclean::findMethod(options.settings.method));
    // Both limits are set before job.run, where the cleaning takes place.
    ostrel::setTransformThreadLimit(threads);
    vanmoro::setTransformThreadLimit(threads);
    std::vector<afmclean::PendingOutput> written;
    ScanRecord record = job.run(unpacked(planned), written);
    afmclean::OutputLedger ledger(options.outputDir);
    std::string reason;
    // The ledger is opened only when there are outputs to record. If that fails, the pending
    // outputs are dropped, the record becomes Failed, and the hashes of outputs not kept are
    // cleared, since this task commits no such files; kept outputs retain theirs.
    if (!written.empty() && !ledger.open(&reason)) {
        written.clear();
        record.outcome = Outcome::Failed;
        record.reason = "OUTDIR cannot take files: " + reason;
        for (afmclean::OutputRecord& output : record.outputs)
            if (!output.kept)
                output.sha256.clear();
    } else {
        afmclean::ScanJob::commit(record, written, ledger, afmclean::settingsJson(options.settings));
    }
    // Packed after commit, which is handed the record as well, so the caller gets it as it stands
    // at the end.
    return packed(record);
}

}  // namespace afmpython
