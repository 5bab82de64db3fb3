/*
 * Carries one planned scan from its input file to finished outputs in two stages. run calls clean,
 * which reads the scan, cleans its heights, fills in the record and has writeOutput put each
 * output that is not kept into a temporary file, listed in written. commit must follow with the
 * same record and list: it enters the outputs in the ledger and then gives the files their final
 * names. Until commit nothing stands at a target path, so a failure while reading, cleaning or
 * encoding only has to clear the list.
 */
#include "afmclean/ScanJob.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <new>

#include "afm/AfmFileParts.h"
#include "afm/AfmLayout.h"
#include "afm/SafeFileWriter.h"
#include "afm/ShownRows.h"
#include "afmclean/CleanHeights.h"
#include "afmclean/GsfEncoder.h"
#include "afmclean/NpyEncoder.h"
#include "afmclean/OutputLedger.h"
#include "afmclean/PngEncoder.h"
#include "afmclean/Preview.h"
#include "afmclean/ScanFigures.h"
#include "afmclean/ScanReader.h"
#include "afmclean/Sha256.h"

namespace fs = std::filesystem;

namespace afmclean {

namespace {

// A power of two has a single bit set, so n & (n - 1) clears it to 0: 8 & 7 = 0, but 6 & 5 = 4.
// The lower bound turns away 0, negative numbers and 1.
bool isPowerOfTwo(long long n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

// Returns an empty string on success, also when the folder is there already, else the folder with
// the system's reason.
std::string makeParentFolder(const std::string& path)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    return error ? fs::path(path).parent_path().string() + ": " + error.message() : std::string();
}

// Only the size is filled in, so that the message can be built from a record when the scan itself
// could not be held.
std::string notEnoughMemory(int width, int height)
{
    afm::AfmLayout size;
    size.width = width;
    size.height = height;
    return afm::refusalReason(afm::ReadStatus::OutOfMemory, size);
}

// The heights' picture, stretched as Ostrel's views stretch a signal's real parts.
std::vector<unsigned char> sourcePicture(const afm::AfmScan& scan)
{
    // Widened before multiplying, so that the product is not formed in int.
    const std::size_t samples = static_cast<std::size_t>(scan.width()) * static_cast<std::size_t>(scan.height());
    if (scan.bytesPerPixel() == 2)
        return stretchedPixels(scan.heights.data(), samples);
    // The 4-byte samples are widened to double, which holds each 32-bit value exactly.
    std::vector<double> counts(samples);
    for (std::size_t k = 0; k < counts.size(); ++k)
        counts[k] = scan.wideHeights[k];
    return stretchedPixels(counts.data(), counts.size());
}

// The saved heights of a cleaning in counts, the file's order.
std::vector<double> savedCounts(const CleanedScan& cleaned, std::size_t samples)
{
    std::vector<double> counts(samples);
    for (std::size_t k = 0; k < samples; ++k)
        counts[k] = cleaned.count(k);
    return counts;
}

// The file's images, the cleaned one's heights in physical units before and
// after, and how the previews show it, for the report.
nlohmann::ordered_json physicalRecord(const afm::AfmScan& scan, const CleanedScan& cleaned, std::size_t samples,
                                      const nlohmann::ordered_json& numbers)
{
    nlohmann::ordered_json physical = {{"channels", channelsJson(scan.channels, scan.image)}};
    // Without a valid image index the record holds the list of channels alone; clean then reads
    // the missing channel name as an empty string.
    if (scan.image >= 0 && static_cast<std::size_t>(scan.image) < scan.channels.size()) {
        const afm::AfmChannel& channel = scan.channels[static_cast<std::size_t>(scan.image)];
        physical["channel"] = channel.shownName(static_cast<std::size_t>(scan.image));
        physical["bytes_per_sample"] = scan.bytesPerPixel();
        physical["heights"] =
            scan.bytesPerPixel() == 4
                ? heightFigures(scan.wideHeights.data(), cleaned.wideHeights.data(), samples, channel.scale, numbers)
                : heightFigures(scan.heights.data(), cleaned.heights.data(), samples, channel.scale, numbers);
        physical["orientation"] = orientationText(channel);
    }
    return physical;
}

// Returns a reference into scan, which must outlive it, or to a static default scale when the
// image index names no channel; being static, that one remains valid after the return.
const afm::ChannelScale& scaleOf(const afm::AfmScan& scan)
{
    static const afm::ChannelScale none;
    if (scan.image < 0 || static_cast<std::size_t>(scan.image) >= scan.channels.size())
        return none;
    return scan.channels[static_cast<std::size_t>(scan.image)].scale;
}

// Why a cleaning gave back the heights it was given, in the method's terms.
std::string unchangedReason(const nlohmann::ordered_json& numbers, const cleaning::Settings& settings, bool filterMethod)
{
    // The longer explanation is given only for a filter method whose threshold was derived, not
    // set by the user, and came out at -32768 or lower, the bottom of the 16-bit range.
    const auto threshold = numbers.find("threshold");
    if (filterMethod && !settings.filter.useAbsoluteThreshold && threshold != numbers.end() &&
        threshold->is_number() && threshold->get<double>() <= -32768.0)
        return "no height level is held by " + std::to_string(settings.filter.derivedLevel) +
               " samples or more (--derived-level " + std::to_string(settings.filter.derivedLevel) +
               "), so the clipping level falls to the lowest height, the clipped copy holds no relief and "
               "the noise estimate taken from it removes nothing";
    return "the cleaning changed no height of the scan";
}

}  // namespace

ScanJob::ScanJob(const Options& options_, const Method& method_) : options(options_), method(method_) {}

// The extensions are appended, not swapped, so "a/s.001" gives "a/s.001" and "a/s.001.png", and
// "a/s.002" beside it does not clash. The order here is the order in which clean writes and commit
// puts the files in place, the cleaned scan first.
std::vector<OutputRecord> ScanJob::plannedOutputs(const ScanInput& input) const
{
    std::vector<OutputRecord> outputs{{OutputKind::Afm, input.relative, "", false},
                                      {OutputKind::Png, input.relative + ".png", "", false}};
    if (options.pgm)
        outputs.push_back({OutputKind::Pgm, input.relative + ".pgm", "", false});
    if (options.gsf)
        outputs.push_back({OutputKind::Gsf, input.relative + ".gsf", "", false});
    if (options.npy)
        outputs.push_back({OutputKind::Npy, input.relative + ".npy", "", false});
    return outputs;
}

std::string ScanJob::outputPath(const OutputRecord& output) const
{
    return (fs::path(options.outputDir) / output.path).string();
}

ScanRecord ScanJob::run(const ScanRecord& planned, std::vector<PendingOutput>& written) const
{
    const auto start = std::chrono::steady_clock::now();
    ScanRecord record = planned;
    // The plan's reason says the scan was not started, which no longer holds.
    record.reason.clear();
    try {
        clean(record, written);
    } catch (const std::bad_alloc&) {
        written.clear();  // their temporary files go with them
        record.outcome = Outcome::Failed;
        record.reason = notEnoughMemory(record.width, record.height);
    }
    // A digest may have been set for an output written before a later one failed. It is cleared,
    // since that file will not appear; kept outputs are there from an earlier run and retain
    // theirs.
    if (record.outcome != Outcome::Cleaned && record.outcome != Outcome::Unchanged)
        for (OutputRecord& output : record.outputs)
            if (!output.kept)
                output.sha256.clear();
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return record;
}

// Reports through record.outcome and record.reason, and returns at the first problem. Memory that
// runs out is not handled here: the exception goes up to run, which empties written.
void ScanJob::clean(ScanRecord& record, std::vector<PendingOutput>& written) const
{
    // Read: the digest and the image come from the same bytes.
    ReadScan read;
    const ScanProblem problem = readScan(record.input.path, options.channel, read);
    if (!problem.reason.empty()) {
        record.outcome = problem.outcome;
        record.reason = problem.reason;
        return;
    }
    record.sha256 = read.sha256;
    const afm::AfmScan& scan = read.scan;
    const int width = scan.width();
    const int height = scan.height();
    const std::size_t samples = static_cast<std::size_t>(width) * height;
    record.width = width;
    record.height = height;
    // The product of the sides is what counts: 512 x 256 = 131072 is accepted, 500 x 512 = 256000
    // is not, unless the method takes any size.
    if (!method.anySize && !isPowerOfTwo(static_cast<long long>(samples))) {
        record.outcome = Outcome::Refused;
        record.reason = std::to_string(width) + " x " + std::to_string(height) + " = " + std::to_string(samples) +
                        " samples is not a power of two, which the transform needs";
        return;
    }

    // The source half of the preview while its samples are still in the cache.
    const bool preview = std::any_of(record.outputs.begin(), record.outputs.end(), [](const OutputRecord& output) {
        // The same test as the one that skips kept outputs in the loop below, so the source
        // picture is there whenever the preview is encoded.
        return output.kind == OutputKind::Png && !output.kept;
    });
    const std::vector<unsigned char> shownSource = preview ? sourcePicture(scan) : std::vector<unsigned char>();

    // Clean.
    CleanedScan cleaned;
    const ScanProblem refused = cleanHeights(scan, options.settings, cleaned);
    if (!refused.reason.empty()) {
        record.outcome = refused.outcome;
        record.reason = refused.reason;
        return;
    }
    record.numbers = cleaned.numbers;
    record.heldAtEnds = cleaned.heldAtEnds;
    // Whole counts as saved are compared with those read, so a change too small to survive the
    // rounding counts as none.
    const bool unchanged = scan.bytesPerPixel() == 4
                               ? std::equal(scan.wideHeights.begin(), scan.wideHeights.end(), cleaned.wideHeights.begin())
                               : std::equal(scan.heights.begin(), scan.heights.end(), cleaned.heights.begin());
    // Must come before the outputs are written, as the GSF case takes the channel's name from it.
    record.physical = physicalRecord(scan, cleaned, samples, record.numbers);

    // Write: each output encoded and into its temporary file.
    for (std::size_t index = 0; index < record.outputs.size(); ++index) {
        const OutputRecord& output = record.outputs[index];
        if (output.kept)
            continue;
        std::string reason;
        switch (output.kind) {
        case OutputKind::Afm: {
            // The cleaned heights between the header and further images they came with.
            afm::AfmFileParts parts = afm::fileParts(scan);
            // Only the pointer to the samples is replaced, and cleaned must stay alive until the
            // bytes are built. The pointer set has to match the sample size of the file.
            if (scan.bytesPerPixel() == 4)
                parts.wideHeights = cleaned.wideHeights.data();
            else
                parts.heights = cleaned.heights.data();
            std::string refusal;
            const std::string file = afm::afmFileBytes(parts, &refusal);
            if (file.empty()) {
                // Outputs already in their temporary files are dropped too: a scan gets its new
                // outputs together or not at all.
                written.clear();
                record.outcome = Outcome::Refused;
                record.reason = "the cleaned file would not state its image: " + refusal;
                return;
            }
            reason = writeOutput(index, record, file.data(), file.size(), written);
            break;
        }
        case OutputKind::Png: {
            // As the instrument shows the scan: the file's first line at the bottom edge.
            const std::vector<unsigned char> both = afm::shownRows(
                sideBySide(shownSource, cleaned.stretched, width, height).data(), 2 * width, height);
            // The two halves stand side by side, so a 512 x 512 scan gives a picture 1024 wide and
            // 512 high. An empty result means failure, and the fallback text below keeps an empty
            // reason from being taken for success.
            const std::vector<unsigned char> png = encodeGreyPng(both, 2 * width, height, &reason);
            if (!png.empty())
                reason = writeOutput(index, record, png.data(), png.size(), written);
            else if (reason.empty())
                reason = "the preview could not be encoded";
            break;
        }
        case OutputKind::Pgm: {
            // The cleaned half alone, with its rows in the order shown, like the preview.
            const std::vector<unsigned char> pgm =
                encodePgm(afm::shownRows(cleaned.stretched.data(), width, height), width, height);
            reason = writeOutput(index, record, pgm.data(), pgm.size(), written);
            break;
        }
        case OutputKind::Gsf: {
            // Takes the saved counts, not the stretched picture, so that the values can be
            // measured; the scale goes along with them.
            const std::vector<unsigned char> gsf =
                encodeGsf(savedCounts(cleaned, samples), width, height, scaleOf(scan), record.physical.value("channel", std::string()));
            reason = writeOutput(index, record, gsf.data(), gsf.size(), written);
            break;
        }
        case OutputKind::Npy: {
            const std::vector<unsigned char> npy = encodeNpy(savedCounts(cleaned, samples), width, height, scaleOf(scan));
            reason = writeOutput(index, record, npy.data(), npy.size(), written);
            break;
        }
        }
        if (!reason.empty()) {
            written.clear();
            record.outcome = Outcome::Failed;
            record.reason = reason;
            return;
        }
    }
    // Set only after the last output is in its temporary file. An unchanged scan has its outputs
    // written all the same, with a reason that explains it.
    record.outcome = unchanged ? Outcome::Unchanged : Outcome::Cleaned;
    if (unchanged)
        record.reason = unchangedReason(record.numbers, options.settings, method.usesFilterOptions);
}

// Takes an index, not a reference, because the pending entry must lead commit back to the same
// output in the record.
std::string ScanJob::writeOutput(std::size_t index, ScanRecord& record, const void* bytes, std::size_t n,
                                 std::vector<PendingOutput>& written) const
{
    OutputRecord& output = record.outputs[index];
    const std::string target = outputPath(output);
    const std::string folderProblem = makeParentFolder(target);
    if (!folderProblem.empty())
        return folderProblem;
    PendingOutput pending;
    pending.output = index;
    pending.target = target;
    pending.file = std::make_unique<afm::SafeFileWriter>(target.c_str());
    pending.file->write(bytes, n);
    // Hashed from the bytes in memory, so the file is not read again. A later planRun hashes the
    // file at the target and looks for this digest in the ledger to know it as its own.
    output.sha256 = sha256Hex(bytes, n);
    written.push_back(std::move(pending));
    return std::string();
}

// The ledger is written before the files take their names. If the run dies in between, an entry
// has no file, and planOutputs simply has the missing output written; the other way round, a file
// without an entry would be reported as not made by afmclean. With nothing written, the ledger is
// left alone.
void ScanJob::commit(ScanRecord& record, std::vector<PendingOutput>& written, OutputLedger& ledger,
                     const nlohmann::ordered_json& settings)
{
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    if (!written.empty() && !ledger.append(record, settings, &reason)) {
        record.outcome = Outcome::Failed;
        record.reason = "its outputs could not be recorded: " + reason;
        for (const PendingOutput& pending : written)
            record.outputs[pending.output].sha256.clear();
        written.clear();
    }
    for (std::size_t k = 0; k < written.size(); ++k) {
        const afm::WriteResult result = written[k].file->commit();
        if (!result) {
            record.outcome = Outcome::Failed;
            record.reason = written[k].target + ": " + result.reason();
            // Files before k are in place and keep their digests. If the third of four fails, the
            // first two stay and the digests of the third and fourth are cleared.
            for (std::size_t later = k; later < written.size(); ++later)
                record.outputs[written[later].output].sha256.clear();
            break;
        }
    }
    // Lets go of the writers, including those not committed after a failure.
    written.clear();
    // Added to the time that run measured, so the two stages count together and any wait between
    // them does not.
    record.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace afmclean
