/*
 * Joins the reports of the parts of a run into one record and writes it beside them. runMerge
 * reads each report with readShardReport, has partsProblem check that together they make one whole
 * run, and rebuilds the options by parsing a part's command line without its shard. It then
 * gathers the scans, sorts them by path and hands the record to writeRunRecord. The first problem
 * found is kept in one string; each later step runs only while that is empty, so nothing is
 * written unless all the parts agree.
 */
#include "afmclean/MergeRun.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "afmclean/CommandLine.h"
#include "afmclean/ExactPath.h"
#include "afmclean/ExitStatus.h"
#include "afmclean/RecordFiles.h"
#include "afmclean/ReportReader.h"
#include "afmclean/Shard.h"

namespace fs = std::filesystem;

namespace afmclean {

namespace {

// One part's record as read.
struct ShardReport {
    std::string path;
    nlohmann::ordered_json report;
    Shard shard;
};

// Fills part from the file, or returns false with the reason in *problem. The checks go from the
// outside in: readable, JSON object, tool name, options, then a shard that parses.
bool readShardReport(const std::string& path, ShardReport& part, std::string* problem)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *problem = shownPath(path) + ": it cannot be read";
        return false;
    }
    part.path = path;
    // With exceptions turned off, text that is not JSON gives a discarded value, which is tested
    // below.
    part.report = nlohmann::ordered_json::parse(file, nullptr, false);
    // find is called only on an object; for anything else the end iterator stands in, and the
    // tests below stop before it is read.
    const auto options = part.report.is_object() ? part.report.find("options") : part.report.end();
    if (part.report.is_discarded() || !part.report.is_object() || part.report.value("tool", "") != "afmclean" ||
        options == part.report.end() || !options->is_object()) {
        *problem = shownPath(path) + ": it is not a report of afmclean";
        return false;
    }
    const auto shard = options->find("shard");
    if (shard == options->end() || !shard->is_string() || !Shard::parse(shard->get<std::string>(), &part.shard)) {
        *problem = shownPath(path) + ": it is the report of a whole run, not of a part (--shard K/N)";
        return false;
    }
    return true;
}

// The options a part ran with, but which part and how many cores: the same
// for every part of one run.
nlohmann::ordered_json runOptions(const nlohmann::ordered_json& report)
{
    // Works on a copy, so the report keeps its shard and jobs for the steps that follow.
    nlohmann::ordered_json options = report.at("options");
    options.erase("shard");
    options.erase("jobs");
    return options;
}

// Why the parts are not all the parts of one run; empty when they are.
std::string partsProblem(const std::vector<ShardReport>& parts)
{
    // The first report sets the measure: the others must match its number of parts, its options
    // and its folder. parts must not be empty.
    const unsigned count = parts.front().shard.parts;
    std::set<unsigned> seen;
    for (const ShardReport& part : parts) {
        if (part.shard.parts != count)
            return shownPath(part.path) + " is part " + part.shard.text() + ", " + shownPath(parts.front().path) +
                   " part " + parts.front().shard.text() + ": not parts of one run";
        if (!seen.insert(part.shard.part).second)
            return "part " + part.shard.text() + " is given twice";
        if (runOptions(part.report) != runOptions(parts.front().report))
            return shownPath(part.path) + " was run with other options than " + shownPath(parts.front().path);
        std::error_code error;
        // A bare file name has an empty parent path, which stands for the current folder.
        // equivalent compares the folders themselves, so "out" and "./out" agree; if it fails it
        // returns false, and the folders count as different.
        if (!fs::equivalent(fs::path(part.path).parent_path().empty() ? "." : fs::path(part.path).parent_path(),
                            fs::path(parts.front().path).parent_path().empty() ? "."
                                                                                : fs::path(parts.front().path).parent_path(),
                            error))
            return shownPath(part.path) + " and " + shownPath(parts.front().path) +
                   " are in different folders: the parts of a run write into one OUTDIR";
    }
    std::string missing;
    // With parts 1/4 and 3/4 given, missing becomes "2, 4" and the message reads "parts 2, 4 of 4
    // missing"; the comma decides between "part" and "parts".
    for (unsigned k = 1; k <= count; ++k)
        if (seen.count(k) == 0)
            missing += (missing.empty() ? "" : ", ") + std::to_string(k);
    if (!missing.empty())
        return "part" + std::string(missing.find(',') == std::string::npos ? " " : "s ") + missing + " of " +
               std::to_string(count) + " missing";
    return std::string();
}

// The command line of the whole run: a part's, without its --shard.
std::vector<std::string> wholeCommandLine(const nlohmann::ordered_json& report)
{
    std::vector<std::string> words;
    const nlohmann::ordered_json& line = report.at("command_line");
    // "--shard 2/4" is two words, so the extra step of k passes over the value; "--shard=2/4" is
    // one word and is just not copied. The program name in front stays, as the parser takes a full
    // argv.
    for (std::size_t k = 0; k < line.size(); ++k) {
        const std::string word = line[k].get<std::string>();
        if (word == "--shard")
            ++k;
        else if (word.rfind("--shard=", 0) != 0)
            words.push_back(word);
    }
    return words;
}

}  // namespace

int runMerge(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    CLI::App app{"Joins the records of the parts of a run (afmclean --shard K/N, each into the same OUTDIR) into "
                 "the record of the whole run: report.json and index.html in that folder.",
                 "afmclean merge"};
    std::vector<std::string> reports;
    bool json = false;
    app.add_option("REPORT", reports, "The report-K-of-N.json of every part")->required();
    app.add_flag("--json", json, "Also print the report on standard output");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError, but exit returns 0 for it, which is no
        // usage error.
        return app.exit(e, out, err) == 0 ? EXIT_CLEAN : EXIT_USAGE;
    }

    std::vector<ShardReport> parts(reports.size());
    std::string problem;
    // Stops at the first report that cannot be used. The option is required, so there is at least
    // one report and front() below is valid.
    for (std::size_t k = 0; k < reports.size() && problem.empty(); ++k)
        readShardReport(reports[k], parts[k], &problem);
    if (problem.empty())
        problem = partsProblem(parts);
    // The options of the whole run, read again from a part's command line.
    const std::vector<std::string> words = problem.empty() ? wholeCommandLine(parts.front().report)
                                                           : std::vector<std::string>();
    // These pointers lead into the strings of words, which must stay alive and unchanged until the
    // parser is done.
    std::vector<const char*> line;
    for (const std::string& word : words)
        line.push_back(word.c_str());
    // Catches what the parser prints, so that its error text can go into the message of this
    // command.
    std::ostringstream parserOut, parserErr;
    CommandLine commandLine;
    if (problem.empty()) {
        commandLine = parseCommandLine(static_cast<int>(line.size()), line.data(), parserOut, parserErr);
        if (!commandLine.run)
            problem = shownPath(parts.front().path) + ": its command line does not read: " + parserErr.str();
    }
    RunRecord run;
    if (problem.empty()) {
        try {
            commandLine.options.jobs = parts.front().report.at("options").at("jobs").get<unsigned>();
            // run only points to the options, so commandLine must outlive the writeRunRecord call
            // below.
            run.options = &commandLine.options;
            run.started = parts.front().report.at("started").get<std::string>();
            // Only a starting value for the std::max below. Times are compared as text, so their
            // written form must sort in time order.
            run.finished = run.started;
            // Taken from the first part alone; the loop below joins only the scans, the times and
            // the stop reason.
            for (const nlohmann::ordered_json& other : parts.front().report.at("other_files"))
                run.otherFiles.push_back(other.get<std::string>());
            for (const ShardReport& part : parts) {
                const std::vector<ScanRecord> scans = scansOfReport(part.report);
                run.scans.insert(run.scans.end(), scans.begin(), scans.end());
                run.started = std::min(run.started, part.report.at("started").get<std::string>());
                run.finished = std::max(run.finished, part.report.at("finished").get<std::string>());
                // The first reason in the order of the arguments is kept; a part that was not
                // stopped may hold a value that is no string.
                if (run.stoppedBy.empty() && part.report.at("stopped_by").is_string())
                    run.stoppedBy = part.report.at("stopped_by").get<std::string>();
            }
        } catch (const std::exception& e) {
            // at and get throw on a missing key or a wrong type, so a damaged report ends here as
            // a problem before anything is written.
            problem = "a part's report does not read: " + std::string(e.what());
        }
    }
    if (!problem.empty()) {
        err << "afmclean merge: " << problem << "\n";
        return EXIT_USAGE;
    }
    // Each part brings its own run of scans; sorting by path makes the result independent of the
    // order of the arguments. Scans with equal paths keep the order they were joined in.
    std::stable_sort(run.scans.begin(), run.scans.end(),
                     [](const ScanRecord& a, const ScanRecord& b) { return a.input.path < b.input.path; });

    const fs::path folder = fs::path(parts.front().path).parent_path();
    bool written = false;
    const std::string report = writeRunRecord(run, folder.empty() ? "." : folder.string(), "report.json", true, &written);
    if (!written)
        err << "afmclean merge: the report could not be written to " << shownPath(folder.string()) << "\n";
    if (json)
        out << report << std::flush;
    // A record that could not be written already rules out the clean status, even when every scan
    // succeeded. The report text is still printed for --json.
    bool allDone = written;
    for (const ScanRecord& scan : run.scans)
        allDone = allDone && isSuccess(scan.outcome);
    return allDone ? EXIT_CLEAN : EXIT_REFUSED;
}

}  // namespace afmclean
