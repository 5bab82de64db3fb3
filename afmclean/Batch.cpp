/*
 * Carries one cleaning run from its arguments to its exit status. The first half only plans:
 * arguments are parsed, inputs found, the ledger of earlier outputs loaded and a plan made, and a
 * problem found there returns before OUTDIR is created. Worker threads then clean the scans that
 * are left, and a commit callback puts each finished record in the slot its scan has in the plan.
 * The run's record is written after the last worker has ended, and the exit status follows from
 * the stop signal, the report and the outcomes, in that order.
 */
#include "afmclean/Batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "afm/SafeFileWriter.h"
#include "afm/ThreadLimit.h"
#include "afmclean/CommandLine.h"
#include "afmclean/CommitQueue.h"
#include "afmclean/CoreBudget.h"
#include "afmclean/ExactPath.h"
#include "afmclean/ExitStatus.h"
#include "afmclean/IndexPage.h"
#include "afmclean/InputFinder.h"
#include "afmclean/OutputLedger.h"
#include "afmclean/Progress.h"
#include "afmclean/RecordFiles.h"
#include "afmclean/Report.h"
#include "afmclean/RunPlan.h"
#include "afmclean/RunRecord.h"
#include "afmclean/ScanJob.h"
#include "afmclean/StopSignal.h"
#include "ostrel/images/Trace.h"
#include "ostrel/signal/TransformThreads.h"
#include "vanmoro/signal/TransformThreads.h"

namespace fs = std::filesystem;

namespace afmclean {

namespace {

const char* signalName(int number)
{
    return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM"
                                                           : "a signal";
}

// The last line of a run: what became of the scans, and where the record is.
std::string summaryLine(const RunRecord& run, const std::string& reportPath, bool recorded)
{
    // Indexed by the numeric value of Outcome, so the array must stay at least as long as the
    // enum: an outcome added there needs a slot here.
    std::size_t counts[7] = {};
    for (const ScanRecord& scan : run.scans)
        ++counts[static_cast<int>(scan.outcome)];
    const auto count = [&](Outcome outcome) { return std::to_string(counts[static_cast<int>(outcome)]); };
    std::string line = "afmclean: " + count(Outcome::Cleaned) + " cleaned, " + count(Outcome::Unchanged) +
                       " unchanged, " + count(Outcome::Skipped) + " kept from an earlier run, " +
                       count(Outcome::Refused) + " refused, " + count(Outcome::Failed) + " failed";
    // The five counts above are shown even when 0; these two appear only when there is something
    // to tell.
    if (counts[static_cast<int>(Outcome::Duplicate)] > 0)
        line += ", " + count(Outcome::Duplicate) + " found twice";
    if (counts[static_cast<int>(Outcome::Interrupted)] > 0)
        line += ", " + count(Outcome::Interrupted) + " not started";
    line += recorded ? "; the record is in " + shownPath(reportPath) : "; no record could be written";
    return line + "\n";
}

// Cleans the scans of the plan still to run on the workers, in order of
// size; each record goes to its place once its outputs are committed.
void runScans(const Options& options, const ScanJob& job, OutputLedger& ledger,
              const nlohmann::ordered_json& settings, RunRecord& run, Progress& progress)
{
    // The plan marks a scan still to be cleaned as Interrupted, so one that is never started
    // already has its right outcome. The others are settled and count as progress at once, since
    // the total given to Progress includes them.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < run.scans.size(); ++i) {
        if (run.scans[i].outcome == Outcome::Interrupted)
            order.push_back(i);
        else
            progress.scanDone(run.scans[i]);
    }
    // The largest scans first, so that with several workers no large scan is
    // left to run alone at the end.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // A strict comparison in a stable sort: scans of equal size stay in the order of the plan.
        return run.scans[a].input.bytes > run.scans[b].input.bytes;
    });
    if (order.empty())
        return;
    // No more threads than scans: with 8 jobs and 3 scans there are 3 workers, while the core
    // budget below still has all 8 cores to lend.
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(options.jobs, order.size()));
    // The files are committed before the record is moved to its slot, because commit() works on
    // scan.record. Progress reads the slot, as scan.record is moved from by then.
    CommitQueue commits(workers, 2 * static_cast<std::size_t>(workers), [&](WrittenScan& scan) {
        ScanJob::commit(scan.record, scan.files, ledger, settings);
        run.scans[scan.index] = std::move(scan.record);
        progress.scanDone(run.scans[scan.index]);
    });
    // Each scan's transforms run on the cores lent to it; the bits of the
    // results do not depend on how many.
    CoreBudget budget(options.jobs, afm::defaultTransformThreads());
    // Listed in the sorted order, so that shares[k] belongs to the scan order[k].
    std::vector<std::uint64_t> sizes;
    for (std::size_t index : order)
        sizes.push_back(static_cast<std::uint64_t>(run.scans[index].input.bytes));
    const std::vector<unsigned> shares = budget.shares(sizes);
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        // The atomic next++ gives each position to exactly one worker. A stop is looked at only
        // between scans: one in progress is finished and pushed, and those not started keep
        // Interrupted.
        for (std::size_t k = next++; k < order.size(); k = next++) {
            if (stopRequested() != 0)
                return;
            WrittenScan scan;
            scan.index = order[k];
            // What take() returns, not the share asked for, sets the limits of both libraries and
            // is given back afterwards.
            const unsigned cores = budget.take(shares[k]);
            ostrel::setTransformThreadLimit(cores);
            vanmoro::setTransformThreadLimit(cores);
            scan.record = job.run(run.scans[scan.index], scan.files);
            // Given back before the push, so that handing over the result holds no cores.
            budget.give(cores);
            commits.push(std::move(scan));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back(work);
    // All workers are joined before finish(), so no push can follow it. The threads also use
    // order, shares and budget by reference, which must outlive them.
    for (std::thread& thread : threads)
        thread.join();
    commits.finish();
}

}  // namespace

int runBatch(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
             bool errIsTerminal)
{
    // The libraries' progress lines are for the window programs' logs; here
    // standard output carries the report (--json) alone.
    ostrel::setTraceTarget(ostrel::NO_TRACE);
    const CommandLine commandLine = parseCommandLine(argc, argv, out, err);
    // Reached for --help and --version too, which end here with EXIT_CLEAN.
    if (!commandLine.run)
        return commandLine.exitStatus;
    const Options& options = commandLine.options;
    const Method& method = findMethod(options.settings.method);
    // What an output is made with: the cleaning's settings and the image cleaned.
    nlohmann::ordered_json settings = settingsJson(options.settings);
    // Added only when a channel was named, so settings without it stand for the default image.
    if (!options.channel.empty())
        settings["channel"] = options.channel;

    // Plan: what there is to clean, and what is there already.
    InputFinder finder(options.outputDir, in);
    if (!finder.find(options.inputs)) {
        err << "afmclean: " << shownPath(finder.error()) << "\n";
        return EXIT_USAGE;
    }
    // An input that cannot be read is enough to go on: it then reaches the report with its reason,
    // instead of the run ending as one without scans.
    if (finder.scans().empty() && finder.unreadable().empty()) {
        err << "afmclean: no scan found (" << finder.otherFiles().size() << " other file"
            << (finder.otherFiles().size() == 1 ? "" : "s") << ")\n";
        return EXIT_USAGE;
    }
    OutputLedger ledger(options.outputDir);
    std::string reason;
    if (!ledger.load(&reason)) {
        err << "afmclean: the record of the outputs in OUTDIR cannot be read: " << shownPath(reason) << "\n";
        return EXIT_USAGE;
    }
    const ScanJob job(options, method);
    RunPlan plan = planRun(options, job, finder, ledger, settings);
    // Every problem is listed, not just the first, so that one attempt shows all there is to put
    // right.
    if (!plan.problems.empty()) {
        for (const std::string& problem : plan.problems)
            err << "afmclean: " << shownPath(problem) << "\n";
        err << "afmclean: nothing was written\n";
        return EXIT_USAGE;
    }
    // With an error_code, create_directories reports a failure without throwing. A path that gives
    // no error and still is no folder gets its own words.
    std::error_code error;
    fs::create_directories(options.outputDir, error);
    if (error || !fs::is_directory(options.outputDir)) {
        err << "afmclean: " << shownPath(options.outputDir) << ": " << (error ? error.message() : "not a folder")
            << "\n";
        return EXIT_USAGE;
    }
    if (!ledger.open(&reason)) {
        err << "afmclean: OUTDIR cannot take files: " << shownPath(reason) << "\n";
        return EXIT_USAGE;
    }
    // Done before the workers start, so it cannot meet a temporary file that one of them is
    // writing.
    removeStaleTemporaries(options.outputDir);

    // Run.
    RunRecord run;
    // Only a pointer is kept; it leads into commandLine, which lives until this function returns.
    run.options = &options;
    run.started = localTime();
    run.scans = std::move(plan.scans);
    run.otherFiles = std::move(plan.otherFiles);
    const Progress::Style style =
        options.quiet ? Progress::Style::Quiet : errIsTerminal ? Progress::Style::Bar
                                                               : Progress::Style::Lines;
    Progress progress(err, style, run.scans.size());
    runScans(options, job, ledger, settings, run, progress);
    progress.finish();

    // Record.
    const int stop = stopRequested();
    // The signal was read once into stop, so the record, the message and the exit status agree
    // even if another signal arrives meanwhile.
    if (stop != 0)
        run.stoppedBy = signalName(stop);
    run.finished = localTime();
    // A part of a run (--shard) records itself under its own name; afmclean
    // merge writes the whole run's report.json and index.html from the parts.
    const std::string reportName = options.shard.whole() ? "report.json" : options.shard.reportName();
    const std::string reportPath = (fs::path(options.outputDir) / reportName).string();
    bool recorded = false;
    // The report's text comes back whether or not it could be stored; recorded tells which. With
    // --json it is therefore printed even when the file failed.
    const std::string report = writeRunRecord(run, options.outputDir, reportName, options.shard.whole(), &recorded);
    if (!recorded)
        err << "afmclean: the report could not be written to " << shownPath(options.outputDir) << "\n";
    if (options.json)
        out << report << std::flush;
    if (!options.quiet)
        err << summaryLine(run, reportPath, recorded);

    if (stop != 0) {
        if (!options.quiet)
            err << "afmclean: stopped by " << run.stoppedBy << "; run again to finish the rest\n";
        // The shell's convention for a death by signal: SIGINT is 2 and gives 130, SIGTERM is 15
        // and gives 143. It takes precedence over the outcomes of the scans.
        return 128 + stop;
    }
    // Starts from recorded, so a run whose report was lost ends with EXIT_REFUSED even if each
    // scan succeeded.
    bool allDone = recorded;
    for (const ScanRecord& scan : run.scans)
        allDone = allDone && isSuccess(scan.outcome);
    return allDone ? EXIT_CLEAN : EXIT_REFUSED;
}

}  // namespace afmclean
