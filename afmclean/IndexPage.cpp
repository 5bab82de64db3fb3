/*
 * Builds the HTML index page of a run as one string. indexPage takes the totals from the report's
 * JSON and then walks the run's scans twice, first for the list of those not cleaned, then for the
 * table with one row a scan. The helpers turn each scan's JSON into cell text. Escaping is split
 * between them: heightsText returns finished HTML, numbersText returns plain text that the caller
 * must still pass through htmlText, and urlPath serves links.
 */
#include "afmclean/IndexPage.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "afmclean/ExactPath.h"
#include "afmclean/Report.h"
#include "afmclean/Version.h"
#include "cleaning/Cleaners.h"

namespace afmclean {

namespace {

std::string numbersText(const nlohmann::ordered_json& numbers)
{
    std::string text;
    // Values appear as their JSON text, so a string keeps its quotes; an object with a = 1 and b =
    // 2.5 gives "a 1, b 2.5".
    for (const auto& [key, value] : numbers.items())
        text += (text.empty() ? "" : ", ") + key + " " + value.dump();
    return text;
}

std::string figure(const nlohmann::ordered_json& value)
{
    // beforeAfter passes a null value for a count that is absent, and it ends up here as a
    // question mark.
    if (!value.is_number())
        return "?";
    char text[32];
    // Four significant digits: 412.34 is shown as 412.3.
    std::snprintf(text, sizeof text, "%.4g", value.get<double>());
    return text;
}

// "range 412.3 &rarr; 88.1 nm (48497 &rarr; 10363 counts)": before and after, in nm beside counts.
std::string beforeAfter(const nlohmann::ordered_json& heights, const char* what)
{
    // The keys are put together from what: "range" looks up range_counts and range_nm.
    const std::string counts = std::string(what) + "_counts", nm = std::string(what) + "_nm";
    const nlohmann::ordered_json& before = heights["before"];
    const nlohmann::ordered_json& after = heights["after"];
    const std::string inCounts = figure(before.value(counts, nlohmann::ordered_json())) + " &rarr; " +
                                 figure(after.value(counts, nlohmann::ordered_json())) + " counts";
    // before alone decides whether nm are shown, so after has to carry the same key: operator[] on
    // a const JSON object needs the key to exist.
    if (!before.contains(nm))
        return std::string(what) + " " + inCounts;
    return std::string(what) + " " + figure(before[nm]) + " &rarr; " + figure(after[nm]) + " nm (" + inCounts + ")";
}

// The cleaned image, its heights before and after and what was taken away, for the index page.
std::string heightsText(const nlohmann::ordered_json& physical)
{
    // A scan without heights gets an empty cell; this also covers a physical that is null, for
    // which contains is false.
    if (!physical.contains("heights"))
        return std::string();
    const nlohmann::ordered_json& heights = physical["heights"];
    std::string text = htmlText(physical.value("channel", std::string())) + " (" +
                       std::to_string(physical.value("bytes_per_sample", 2)) + " bytes a sample";
    // The width stands for both sides: scan_height_nm has to be there whenever scan_width_nm is.
    if (heights.contains("scan_width_nm"))
        text += ", " + figure(heights["scan_width_nm"]) + " &times; " + figure(heights["scan_height_nm"]) + " nm";
    text += ")<br>" + beforeAfter(heights, "range") + "<br>" + beforeAfter(heights, "rms");
    const nlohmann::ordered_json& removed = heights["removed"];
    // rms_nm decides between the two forms: with it the parts taken away are listed in nm, each
    // only if recorded, and without it the counts_only text is shown instead.
    if (removed.contains("rms_nm")) {
        text += "<br>taken away: RMS " + figure(removed["rms_nm"]) + " nm";
        if (removed.contains("row_offset_rms_nm"))
            text += ", row offsets RMS " + figure(removed["row_offset_rms_nm"]) + " nm";
        if (removed.contains("hum_amplitudes_nm") && !removed["hum_amplitudes_nm"].empty()) {
            text += ", hum";
            for (const auto& amplitude : removed["hum_amplitudes_nm"])
                text += " " + figure(amplitude);
            text += " nm";
        }
        if (removed.contains("plane_b_nm"))
            text += ", plane slopes " + figure(removed["plane_b_nm"]) + " and " + figure(removed["plane_c_nm"]) +
                    " nm a sample and a line";
    } else {
        text += "<br>counts only: " + htmlText(heights.value("counts_only", std::string()));
    }
    // A single channel is the cleaned one's own entry, so the line about other images appears only
    // from two channels on.
    if (physical.contains("channels") && physical["channels"].size() > 1) {
        std::string others;
        for (const auto& channel : physical["channels"])
            if (!channel.value("cleaned", false))
                others += (others.empty() ? "" : ", ") + htmlText(channel.value("name", std::string()));
        text += "<br>other images, kept: " + others;
    }
    if (physical.contains("orientation"))
        text += "<br>" + htmlText(physical["orientation"].get<std::string>());
    return text;
}

// The class names here have to match what outcomeName returns, as indexPage uses that text as the
// class of each table row.
const char* const STYLE = R"(body{font-family:sans-serif;margin:1.5em;color:#222}
table{border-collapse:collapse}td,th{border-bottom:1px solid #ccc;padding:.4em .8em;text-align:left;vertical-align:top}
img{max-width:512px;image-rendering:pixelated}.refused,.failed{color:#a00}.interrupted,.unchanged{color:#a60}
code{font-size:90%})";

}  // namespace

std::string htmlText(const std::string& text)
{
    std::string out;
    // Invalid bytes are replaced first, since the page declares itself UTF-8. Going byte by byte
    // is then enough, because no byte of a multi-byte character equals one of the five escaped
    // here. With both quotes escaped, the result also fits inside an attribute.
    for (char c : validUtf8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string urlPath(const std::string& path)
{
    std::string out;
    // Works on the raw bytes, without validUtf8, so that a link still names the exact file: a
    // space becomes %20 and the byte FF becomes %FF. A slash stays as the separator of folders.
    // The result holds no quote, ampersand or angle bracket, so it goes into an attribute without
    // htmlText.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the closing zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string indexPage(const RunRecord& run)
{
    // Copied out of the report, which is a temporary, so the totals here agree with what
    // reportJson counts. Each name in the loop below must be a key of this object.
    const nlohmann::ordered_json summary = reportJson(run)["summary"];
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>afmclean: " +
                       htmlText(run.started) + "</title>\n<style>" + STYLE +
                       "</style>\n</head>\n<body>\n";
    // run.options is dereferenced here, so it has to be set before the page is built.
    page += "<h1>afmclean " + htmlText(version()) + "</h1>\n<p>Method <code>" +
            htmlText(cleaning::methodName(run.options->settings.method)) + "</code>, started " + htmlText(run.started) + ", finished " +
            htmlText(run.finished) + (run.stoppedBy.empty() ? "" : ", stopped by " + htmlText(run.stoppedBy)) +
            ".</p>\n<p>";
    for (const char* name :
         {"scans", "cleaned", "unchanged", "skipped", "duplicate", "refused", "failed", "interrupted", "other_files"})
        page += std::string(name) + ": " + summary[name].dump() + (std::string(name) == "other_files" ? "" : " &middot; ");
    page += "</p>\n";
    // Collected before anything is written, so that a run with no refused or failed scan gets no
    // heading and no empty list.
    std::string trouble;
    for (const ScanRecord& scan : run.scans)
        if (scan.outcome == Outcome::Refused || scan.outcome == Outcome::Failed)
            trouble += "<li><code>" + htmlText(scan.input.path) + "</code>: " + outcomeName(scan.outcome) + ", " +
                       htmlText(scan.reason) + "</li>\n";
    if (!trouble.empty())
        page += "<h2>Not cleaned</h2>\n<ul class=\"refused\">\n" + trouble + "</ul>\n";
    page += "<p>Previews show each scan as the instrument and the field's viewers do: the file's first line of "
            "samples at the bottom edge. Which edge was scanned first is said with each scan.</p>\n";
    page += "<table>\n<tr><th>preview (source | result)</th><th>scan</th><th>size</th><th>heights</th><th>numbers</th>"
            "<th>outcome</th></tr>\n";
    for (const ScanRecord& scan : run.scans) {
        std::string preview;
        // A PNG with an empty sha256 gets no preview; if several qualify, the last one is shown.
        for (const OutputRecord& output : scan.outputs)
            if (output.kind == OutputKind::Png && !output.sha256.empty())
                preview = "<a href=\"" + urlPath(output.path) + "\"><img src=\"" + urlPath(output.path) +
                          "\" alt=\"preview\" loading=\"lazy\"></a>";
        const std::string outcome = outcomeName(scan.outcome);
        // heightsText goes in as it is because it has escaped its own parts, and a second pass
        // would show its tags as text. A width of 0 leaves the size cell empty.
        page += "<tr class=\"" + outcome + "\"><td>" + preview + "</td><td><code>" + htmlText(scan.input.path) +
                "</code></td><td>" +
                (scan.width > 0 ? std::to_string(scan.width) + " &times; " + std::to_string(scan.height) : "") +
                "</td><td>" + heightsText(scan.physical) + "</td><td>" + htmlText(numbersText(scan.numbers)) + "</td><td>" + outcome +
                (scan.reason.empty() ? "" : ": " + htmlText(scan.reason)) + "</td></tr>\n";
    }
    page += "</table>\n</body>\n</html>\n";
    return page;
}

}  // namespace afmclean
