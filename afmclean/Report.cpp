/*
 * Builds the run's report as ordered JSON, from the options and scan records down to the final
 * text. reportJson joins the parts made by optionsJson and scanJson and counts the outcomes;
 * reportText turns the result into text. settingsJson stands apart from the full options: it holds
 * just what the chosen method uses, and planRun compares it with the ledger to decide whether an
 * output can be kept. Key order is the order of insertion throughout.
 */
#include "afmclean/Report.h"

#include "afmclean/ExactPath.h"
#include "afmclean/Method.h"
#include "afmclean/Version.h"

#include <variant>
#include "cleaning/Cleaners.h"

namespace afmclean {

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Cleaned:
        return "cleaned";
    case Outcome::Unchanged:
        return "unchanged";
    case Outcome::Duplicate:
        return "duplicate";
    case Outcome::Skipped:
        return "skipped";
    case Outcome::Refused:
        return "refused";
    case Outcome::Failed:
        return "failed";
    case Outcome::Interrupted:
        return "interrupted";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "?";
}

// Unchanged counts as success although the progress bar names such scans. Refused, Failed and
// Interrupted do not.
bool isSuccess(Outcome outcome)
{
    return outcome == Outcome::Cleaned || outcome == Outcome::Unchanged || outcome == Outcome::Skipped ||
           outcome == Outcome::Duplicate;
}

const char* outputKindName(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Afm:
        return "afm";
    case OutputKind::Png:
        return "png";
    case OutputKind::Pgm:
        return "pgm";
    case OutputKind::Gsf:
        return "gsf";
    case OutputKind::Npy:
        return "npy";
    }
    return "?";
}

static nlohmann::ordered_json filterJson(const vanmoro::FilterOptions& f)
{
    // For the mode, autoMode wins over both cuts, and lowCut over highCut: with both cuts set and
    // autoMode off it reads "low". These keys also go into settingsJson, so changing one makes
    // ledger entries written before it compare as other settings.
    return {
        {"tolerance", f.tolerance},
        {"mode", f.autoMode ? "auto" : (f.lowCut ? "low" : (f.highCut ? "high" : "none"))},
        {"filter_width", f.filterWidth},
        {"threshold", f.useAbsoluteThreshold ? "absolute" : "derived"},
        {"absolute_threshold", f.absoluteThreshold},
        {"derived_level", f.derivedLevel},
    };
}

nlohmann::ordered_json settingsJson(const cleaning::Settings& s)
{
    const Method& method = findMethod(s.method);
    // The double braces make an object with one key; a single pair would become an array of two
    // strings.
    nlohmann::ordered_json settings = {{"method", cleaning::methodName(s.method)}};
    // Values the method does not take are left out. Otherwise changing, say, the band width would
    // make outputs of a method that ignores it look as if made with other settings.
    if (method.argument == MethodArgument::OptionalPercent)
        settings["auto_tolerance_percent"] = s.autoTolerancePercent;
    if (method.argument == MethodArgument::BandWidth)
        settings["band_width"] = s.bandWidth;
    if (method.usesFilterOptions)
        settings["filter"] = filterJson(s.filter);
    return settings;
}

nlohmann::ordered_json numbersJson(const cleaning::Report& report)
{
    nlohmann::ordered_json numbers = nlohmann::ordered_json::object();
    // Each number is a variant; visit hands its actual type to the JSON value, so that integers
    // stay integers. Of two numbers with the same name the later one stays.
    for (const cleaning::ReportNumber& number : report.numbers)
        numbers[number.name] = std::visit([](const auto& value) { return nlohmann::ordered_json(value); }, number.value);
    return numbers;
}

nlohmann::ordered_json alsoJson(const Options& options)
{
    // Starts as an array, so that with neither format chosen the report has [] and not null.
    nlohmann::ordered_json also = nlohmann::ordered_json::array();
    if (options.gsf)
        also.push_back("gsf");
    if (options.npy)
        also.push_back("npy");
    return also;
}

// Gives every cleaning value whether or not the method uses it, unlike settingsJson. An empty
// channel and a whole, undivided run are given as null.
nlohmann::ordered_json optionsJson(const Options& options)
{
    const cleaning::Settings& s = options.settings;
    nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
    for (const std::string& input : options.inputs)
        inputs.push_back(validUtf8(input));
    return {
        {"inputs", inputs},
        {"output", validUtf8(options.outputDir)},
        {"method", cleaning::methodName(s.method)},
        {"auto_tolerance_percent", s.autoTolerancePercent},
        {"band_width", s.bandWidth},
        {"filter", filterJson(s.filter)},
        {"jobs", options.jobs},
        {"force", options.force},
        {"pgm", options.pgm},
        {"channel", options.channel.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(validUtf8(options.channel))},
        {"also", alsoJson(options)},
        {"quiet", options.quiet},
        {"json", options.json},
        {"shard", options.shard.whole() ? nlohmann::ordered_json() : nlohmann::ordered_json(options.shard.text())},
    };
}

static nlohmann::ordered_json scanJson(const ScanRecord& scan)
{
    nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
    for (const OutputRecord& output : scan.outputs) {
        // No digest means the output was not written or kept, as for a scan the run never started,
        // so it is not listed.
        if (output.sha256.empty())
            continue;
        nlohmann::ordered_json item = {{"kind", outputKindName(output.kind)}};
        putPath(item, "path", output.path);
        item["sha256"] = output.sha256;
        item["kept"] = output.kept;
        outputs.push_back(item);
    }
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    // The paths go in before update so that they lead the entry; update then adds its keys after
    // them.
    putPath(entry, "path", scan.input.path);
    putPath(entry, "output_path", scan.input.relative);
    // An unknown digest and a negative heldAtEnds become null. A heldAtEnds of 0 is a real count
    // and stays 0.
    entry.update(nlohmann::ordered_json{
        {"bytes", scan.input.bytes},
        {"sha256", scan.sha256.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(scan.sha256)},
        {"width", scan.width},
        {"height", scan.height},
        {"numbers", scan.numbers},
        {"held_at_ends", scan.heldAtEnds >= 0 ? nlohmann::ordered_json(scan.heldAtEnds) : nlohmann::ordered_json()},
        {"seconds", scan.seconds},
        {"outcome", outcomeName(scan.outcome)},
        {"outputs", outputs},
    });
    // The file's images, the cleaned one's heights in physical units, the previews' orientation.
    for (const auto& [key, value] : scan.physical.items())
        entry[key] = value;
    if (!scan.input.sameAs.empty())
        putPath(entry, "same_as", scan.input.sameAs);
    // Left out when empty; scansOfReport reads a missing reason as an empty string.
    if (!scan.reason.empty())
        entry["reason"] = scan.reason;
    return entry;
}

// run.options must point to the run's options: it is read here without a check.
nlohmann::ordered_json reportJson(const RunRecord& run)
{
    nlohmann::ordered_json summary = {{"scans", run.scans.size()}};
    // Every outcome starts at 0, so that the summary lists all of them, in this order, even when
    // no scan ended that way. An outcome missing here would have no number for the count below to
    // read.
    for (Outcome outcome : {Outcome::Cleaned, Outcome::Unchanged, Outcome::Skipped, Outcome::Duplicate, Outcome::Refused,
                            Outcome::Failed, Outcome::Interrupted})
        summary[outcomeName(outcome)] = 0;
    summary["other_files"] = run.otherFiles.size();
    nlohmann::ordered_json commandLine = nlohmann::ordered_json::array();
    for (const std::string& word : run.options->commandLine)
        commandLine.push_back(validUtf8(word));
    nlohmann::ordered_json others = nlohmann::ordered_json::array();
    for (const std::string& other : run.otherFiles)
        others.push_back(validUtf8(other));
    nlohmann::ordered_json scans = nlohmann::ordered_json::array();
    for (const ScanRecord& scan : run.scans) {
        // Counts under the same name the entry carries: with two cleaned scans "cleaned" goes from
        // 0 to 1 to 2.
        summary[outcomeName(scan.outcome)] = summary[outcomeName(scan.outcome)].get<int>() + 1;
        scans.push_back(scanJson(scan));
    }
    return {
        {"tool", "afmclean"},
        {"version", version()},
        {"command_line", commandLine},
        {"options", optionsJson(*run.options)},
        {"started", run.started},
        {"finished", run.finished},
        {"stopped_by", run.stoppedBy.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(run.stoppedBy)},
        {"summary", summary},
        {"scans", scans},
        {"other_files", others},
    };
}

std::string reportText(const RunRecord& run)
{
    // Reasons are not passed through validUtf8 and may quote a path's raw bytes. The library's
    // default would throw on them; replace puts U+FFFD there, and the report still gets written.
    return reportJson(run).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace afmclean
