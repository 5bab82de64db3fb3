#include "afmclean/Batch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <thread>

#include "afmclean/CommandLine.h"
#include "afmclean/CommitQueue.h"
#include "afmclean/CoreBudget.h"
#include "afmclean/ExitStatus.h"
#include "afmclean/IndexPage.h"
#include "afmclean/InputFinder.h"
#include "afmclean/Progress.h"
#include "afmclean/Report.h"
#include "afmclean/RunRecord.h"
#include "afmclean/ScanJob.h"
#include "afmclean/StopSignal.h"
#include "afm/SafeFileWriter.h"
#include "ostrel/images/Trace.h"
#include "afm/ThreadLimit.h"
#include "ostrel/signal/TransformThreads.h"
#include "vanmoro/signal/TransformThreads.h"

namespace fs = std::filesystem;

namespace afmclean {

namespace {

std::string localTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &parts);
    return text;
}

bool writeText(const std::string& path, const std::string& text)
{
    afm::SafeFileWriter file(path.c_str());
    file.write(text.data(), text.size());
    return file.commit().ok();
}

// Two scans whose outputs would have the same name: the later one in input
// order is refused, the earlier one keeps the name.
void refuseClashes(std::vector<ScanRecord>& records, const ScanJob& job)
{
    std::map<std::string, std::string> owner;  // output path -> input path
    for (ScanRecord& record : records) {
        std::string clash;
        for (const OutputRecord& output : job.plannedOutputs(record.input)) {
            auto it = owner.find(output.path);
            if (it != owner.end())
                clash = it->second;
        }
        if (!clash.empty()) {
            record.outcome = Outcome::Refused;
            record.reason = "its outputs would go where those of " + clash + " go";
            continue;
        }
        for (const OutputRecord& output : job.plannedOutputs(record.input))
            owner[output.path] = record.input.path;
    }
}

// The first output that would land on an input, as a message; empty when none does.
std::string outputOverInput(const std::vector<ScanRecord>& records, const ScanJob& job, const InputFinder& finder,
                            const std::string& outputDir)
{
    std::vector<std::string> paths{"report.json", "index.html"};
    for (const ScanRecord& record : records)
        for (const OutputRecord& output : job.plannedOutputs(record.input))
            paths.push_back(output.path);
    for (const std::string& path : paths) {
        const std::string target = (fs::path(outputDir) / path).string();
        if (finder.isInput(target))
            return "the output " + target + " would replace an input";
    }
    return std::string();
}

// Every scan allocates and frees arrays of megabytes: its signal, the
// spectrum, the transform's working memory, the pictures. Left to its
// defaults, the allocator gives such arrays back to the system when they are
// freed and asks for fresh pages at the next scan, whose zeroing and page
// faults then cost about as much as the transforms. Freed arrays are kept for
// the next scan instead; what the process holds stays what the scans in
// progress need at most.
void keepFreedArrays()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator takes
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

const char* signalName(int number)
{
    return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM"
                                                           : "a signal";
}

}  // namespace

int runBatch(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
             bool errIsTerminal)
{
    // The libraries' progress lines are for the window programs' logs; here
    // standard output carries the report (--json) alone.
    ostrel::setTraceTarget(ostrel::NO_TRACE);
    const CommandLine commandLine = parseCommandLine(argc, argv, out, err);
    if (!commandLine.run)
        return commandLine.exitStatus;
    const Options& options = commandLine.options;
    const Method& method = findMethod(options.settings.method);

    RunRecord run;
    run.options = &options;
    run.started = localTime();

    InputFinder finder(options.outputDir, in);
    if (!finder.find(options.inputs)) {
        err << "afmclean: " << finder.error() << "\n";
        return EXIT_USAGE;
    }
    run.otherFiles = finder.otherFiles();
    if (finder.scans().empty()) {
        err << "afmclean: no scan found (" << run.otherFiles.size() << " other file"
            << (run.otherFiles.size() == 1 ? "" : "s") << ")\n";
        return EXIT_USAGE;
    }

    const ScanJob job(options, method);
    for (const ScanInput& scan : finder.scans()) {
        ScanRecord record;
        record.input = scan;
        record.reason = "not started: the run was stopped first";
        run.scans.push_back(record);
    }
    const std::string overlap = outputOverInput(run.scans, job, finder, options.outputDir);
    if (!overlap.empty()) {
        err << "afmclean: " << overlap << "; choose another OUTDIR\n";
        return EXIT_USAGE;
    }
    std::error_code error;
    fs::create_directories(options.outputDir, error);
    if (error || !fs::is_directory(options.outputDir)) {
        err << "afmclean: " << options.outputDir << ": " << (error ? error.message() : "not a folder") << "\n";
        return EXIT_USAGE;
    }
    refuseClashes(run.scans, job);

    const Progress::Style style =
        options.quiet ? Progress::Style::Quiet : errIsTerminal ? Progress::Style::Bar
                                                               : Progress::Style::Lines;
    Progress progress(err, style, run.scans.size());
    // The largest scans first, so that with several workers no large scan is
    // left to run alone at the end.
    std::vector<std::size_t> order(run.scans.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return run.scans[a].input.bytes > run.scans[b].input.bytes;
    });
    keepFreedArrays();
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(options.jobs, run.scans.size()));
    // A scan is done once its outputs are committed; each record goes to its
    // place in input order.
    CommitQueue commits(workers, 2 * static_cast<std::size_t>(workers), [&](WrittenScan& scan) {
        ScanJob::commit(scan.record, scan.files);
        run.scans[scan.index] = std::move(scan.record);
        progress.scanDone(run.scans[scan.index]);
    });
    // Each scan's transforms run on the cores lent to it; the bits of the
    // results do not depend on how many.
    CoreBudget budget(options.jobs, afm::defaultTransformThreads());
    std::vector<std::uint64_t> sizes;
    for (std::size_t index : order)
        sizes.push_back(run.scans[index].input.bytes);
    const std::vector<unsigned> shares = budget.shares(sizes);
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (std::size_t k = next++; k < order.size(); k = next++) {
            if (stopRequested() != 0)
                return;
            WrittenScan scan;
            scan.index = order[k];
            scan.record = run.scans[scan.index];
            if (scan.record.outcome == Outcome::Interrupted) {
                const unsigned cores = budget.take(shares[k]);
                ostrel::setTransformThreadLimit(cores);
                vanmoro::setTransformThreadLimit(cores);
                scan.record = job.run(scan.record.input, scan.files);
                budget.give(cores);
            }
            commits.push(std::move(scan));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
    commits.finish();
    progress.finish();

    const int stop = stopRequested();
    if (stop != 0)
        run.stoppedBy = signalName(stop);
    run.finished = localTime();
    const std::string report = reportText(run);
    const bool recorded = writeText((fs::path(options.outputDir) / "report.json").string(), report) &&
                          writeText((fs::path(options.outputDir) / "index.html").string(), indexPage(run));
    if (!recorded)
        err << "afmclean: the report could not be written to " << options.outputDir << "\n";
    if (options.json)
        out << report << std::flush;

    if (stop != 0) {
        if (!options.quiet)
            err << "afmclean: stopped by " << run.stoppedBy << "; run again to finish the rest\n";
        return 128 + stop;
    }
    bool allDone = recorded;
    for (const ScanRecord& scan : run.scans)
        allDone = allDone && (scan.outcome == Outcome::Cleaned || scan.outcome == Outcome::Skipped);
    return allDone ? EXIT_CLEAN : EXIT_REFUSED;
}

}  // namespace afmclean
