/*
 * Rebuilds scan records from a parsed report. Names are matched through the functions that wrote
 * them, and nulls become the values that stand for unknown in a record. The first entry that does
 * not fit throws, so the caller gets no partial list.
 */
#include "afmclean/ReportReader.h"

#include <stdexcept>

#include "afmclean/ExactPath.h"

namespace afmclean {

// Comparing with outcomeName keeps the spelling in one place. The match is exact, so "Cleaned" is
// no outcome, and a new outcome has to join this list to be read back.
Outcome outcomeNamed(const std::string& name)
{
    for (Outcome outcome : {Outcome::Cleaned, Outcome::Unchanged, Outcome::Skipped, Outcome::Duplicate,
                            Outcome::Refused, Outcome::Failed, Outcome::Interrupted})
        if (name == outcomeName(outcome))
            return outcome;
    throw std::invalid_argument("no outcome is named \"" + name + "\"");
}

OutputKind outputKindNamed(const std::string& name)
{
    for (OutputKind kind : {OutputKind::Afm, OutputKind::Png, OutputKind::Pgm})
        if (name == outputKindName(kind))
            return kind;
    throw std::invalid_argument("no output kind is named \"" + name + "\"");
}

std::vector<ScanRecord> scansOfReport(const nlohmann::ordered_json& report)
{
    std::vector<ScanRecord> records;
    // at throws on a missing key, where operator[] on a const object has no defined result.
    for (const nlohmann::ordered_json& entry : report.at("scans")) {
        ScanRecord record;
        record.input.path = getPath(entry, "path");
        record.input.relative = getPath(entry, "output_path");
        record.input.bytes = entry.at("bytes").get<long long>();
        record.input.sameAs = getPath(entry, "same_as");
        record.sha256 = entry.at("sha256").is_null() ? std::string() : entry.at("sha256").get<std::string>();
        record.width = entry.at("width").get<int>();
        record.height = entry.at("height").get<int>();
        record.numbers = entry.at("numbers");
        // -1 is the record's mark for unknown, and scanJson writes null again for it.
        record.heldAtEnds = entry.at("held_at_ends").is_null() ? -1 : entry.at("held_at_ends").get<long long>();
        record.seconds = entry.at("seconds").get<double>();
        record.outcome = outcomeNamed(entry.at("outcome").get<std::string>());
        // Only the reason may be absent without an error here, since scanJson omits an empty one.
        record.reason = entry.value("reason", std::string());
        // The entries carry a digest each, because scanJson lists no output without one.
        for (const nlohmann::ordered_json& output : entry.at("outputs"))
            record.outputs.push_back({outputKindNamed(output.at("kind").get<std::string>()), getPath(output, "path"),
                                      output.at("sha256").get<std::string>(), output.at("kept").get<bool>()});
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace afmclean
