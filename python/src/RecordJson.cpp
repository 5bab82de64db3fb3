/*
 * Turns a scan's record into ordered JSON and back. The two functions mirror each other: each key
 * that recordFromJson asks for is one that recordJson writes, and a missing key throws. A field
 * added to the record therefore has to be added to both, or it is lost or refused on the way
 * between processes.
 */
#include "python/src/RecordJson.h"

#include "afmclean/ReportReader.h"

#include <stdexcept>

namespace afmpython {

using afmclean::Outcome;
using afmclean::OutputKind;
using afmclean::ScanRecord;

nlohmann::ordered_json recordJson(const ScanRecord& record)
{
    const afmclean::ScanInput& input = record.input;
    // Made an array outright, so a record without outputs gives [] and not null.
    nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
    for (const afmclean::OutputRecord& output : record.outputs)
        outputs.push_back({{"kind", afmclean::outputKindName(output.kind)},
                           {"path", output.path},
                           {"sha256", output.sha256},
                           {"kept", output.kept}});
    // nlohmann reads a list of pairs that each begin with a string as an object. The size under
    // "input" and the size at the top level are separate fields of the record and may differ.
    return {
        {"input",
         {{"path", input.path},
          {"relative", input.relative},
          {"bytes", input.bytes},
          {"width", input.width},
          {"height", input.height},
          {"unreadable", input.unreadable},
          {"refused_at_sight", input.refusedAtSight},
          {"same_as", input.sameAs}}},
        {"sha256", record.sha256},
        {"width", record.width},
        {"height", record.height},
        {"numbers", record.numbers},
        {"held_at_ends", record.heldAtEnds},
        {"seconds", record.seconds},
        {"outcome", afmclean::outcomeName(record.outcome)},
        {"reason", record.reason},
        {"outputs", outputs},
    };
}

ScanRecord recordFromJson(const nlohmann::ordered_json& json)
{
    ScanRecord record;
    const nlohmann::ordered_json& input = json.at("input");
    record.input.path = input.at("path").get<std::string>();
    record.input.relative = input.at("relative").get<std::string>();
    record.input.bytes = input.at("bytes").get<long long>();
    record.input.width = input.at("width").get<int>();
    record.input.height = input.at("height").get<int>();
    record.input.unreadable = input.at("unreadable").get<std::string>();
    record.input.refusedAtSight = input.at("refused_at_sight").get<bool>();
    record.input.sameAs = input.at("same_as").get<std::string>();
    record.sha256 = json.at("sha256").get<std::string>();
    record.width = json.at("width").get<int>();
    record.height = json.at("height").get<int>();
    // Taken over as JSON with no type check, unlike the typed fields around it.
    record.numbers = json.at("numbers");
    record.heldAtEnds = json.at("held_at_ends").get<long long>();
    record.seconds = json.at("seconds").get<double>();
    // Outcomes and output kinds travel as names, so the numeric values of the enums do not matter
    // to the other process.
    record.outcome = afmclean::outcomeNamed(json.at("outcome").get<std::string>());
    record.reason = json.at("reason").get<std::string>();
    // The values fill OutputRecord by position. path and sha256 are both strings, so swapping them
    // would still compile.
    for (const nlohmann::ordered_json& output : json.at("outputs"))
        record.outputs.push_back({afmclean::outputKindNamed(output.at("kind").get<std::string>()), output.at("path").get<std::string>(),
                                  output.at("sha256").get<std::string>(), output.at("kept").get<bool>()});
    return record;
}

}  // namespace afmpython
