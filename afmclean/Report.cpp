#include "afmclean/Report.h"

#include "afmclean/Version.h"
#include "cleaning/Cleaners.h"

namespace afmclean {

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Cleaned:
        return "cleaned";
    case Outcome::Skipped:
        return "skipped";
    case Outcome::Refused:
        return "refused";
    case Outcome::Failed:
        return "failed";
    case Outcome::Interrupted:
        return "interrupted";
    }
    return "?";
}

nlohmann::ordered_json optionsJson(const Options& options)
{
    const cleaning::Settings& s = options.settings;
    const vanmoro::FilterOptions& f = s.filter;
    nlohmann::ordered_json filter = {
        {"tolerance", f.tolerance},
        {"mode", f.autoMode ? "auto" : (f.lowCut ? "low" : (f.highCut ? "high" : "none"))},
        {"filter_width", f.filterWidth},
        {"threshold", f.useAbsoluteThreshold ? "absolute" : "derived"},
        {"absolute_threshold", f.absoluteThreshold},
        {"derived_level", f.derivedLevel},
    };
    return {
        {"inputs", options.inputs},
        {"output", options.outputDir},
        {"method", cleaning::methodName(s.method)},
        {"auto_tolerance_percent", s.autoTolerancePercent},
        {"band_width", s.bandWidth},
        {"filter", filter},
        {"jobs", options.jobs},
        {"force", options.force},
        {"pgm", options.pgm},
        {"quiet", options.quiet},
        {"json", options.json},
    };
}

static nlohmann::ordered_json scanJson(const ScanRecord& scan)
{
    nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
    for (const OutputRecord& output : scan.outputs) {
        if (output.sha256.empty())
            continue;
        outputs.push_back({{"kind", output.kind}, {"path", output.path}, {"sha256", output.sha256}, {"kept", output.kept}});
    }
    nlohmann::ordered_json entry = {
        {"path", scan.input.path},
        {"output_path", scan.input.relative},
        {"bytes", scan.input.bytes},
        {"sha256", scan.sha256.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(scan.sha256)},
        {"width", scan.width},
        {"height", scan.height},
        {"numbers", scan.numbers},
        {"seconds", scan.seconds},
        {"outcome", outcomeName(scan.outcome)},
        {"outputs", outputs},
    };
    if (!scan.reason.empty())
        entry["reason"] = scan.reason;
    return entry;
}

nlohmann::ordered_json reportJson(const RunRecord& run)
{
    nlohmann::ordered_json summary = {{"scans", run.scans.size()}};
    for (Outcome outcome : {Outcome::Cleaned, Outcome::Skipped, Outcome::Refused, Outcome::Failed, Outcome::Interrupted})
        summary[outcomeName(outcome)] = 0;
    summary["other_files"] = run.otherFiles.size();
    nlohmann::ordered_json scans = nlohmann::ordered_json::array();
    for (const ScanRecord& scan : run.scans) {
        summary[outcomeName(scan.outcome)] = summary[outcomeName(scan.outcome)].get<int>() + 1;
        scans.push_back(scanJson(scan));
    }
    return {
        {"tool", "afmclean"},
        {"version", version()},
        {"command_line", run.options->commandLine},
        {"options", optionsJson(*run.options)},
        {"started", run.started},
        {"finished", run.finished},
        {"stopped_by", run.stoppedBy.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(run.stoppedBy)},
        {"summary", summary},
        {"scans", scans},
        {"other_files", run.otherFiles},
    };
}

std::string reportText(const RunRecord& run)
{
    return reportJson(run).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace afmclean
