#include "afmclean/ScanJob.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "afmclean/Preview.h"
#include "afmclean/PngEncoder.h"
#include "afmclean/Sha256.h"
#include "afm/AfmLayout.h"
#include "ostrel/images/ImageAFM.h"
#include "afm/SafeFileWriter.h"
#include "ostrel/signal/Signal1D.h"

namespace fs = std::filesystem;

namespace afmclean {

using ostrel::ImageAFM;
using afm::SafeFileWriter;
using ostrel::Signal1D;

namespace {

// An output from an earlier run: a file of that name (a folder in its place
// is no output, and writing there fails with the system's reason).
bool isOutputThere(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isPowerOfTwo(long long n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

// The image size the header states, for a scan that is not read.
void statedSize(const std::string& path, int* width, int* height)
{
    const afm::AfmInput judged = afm::judgeAfm(afm::InputFile::open(path.c_str()));
    *width = judged.layout.width;
    *height = judged.layout.height;
}

// The whole file in memory, through the readers' one opener.
afm::ReadStatus readWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    const afm::InputFile input = afm::InputFile::open(path.c_str());
    if (input.status() != afm::ReadStatus::Ok)
        return input.status();
    bytes.resize(static_cast<std::size_t>(input.size()));
    if (std::fread(bytes.data(), 1, bytes.size(), input.stream()) != bytes.size())
        return afm::ReadStatus::ReadError;
    return afm::ReadStatus::Ok;
}

bool makeParentFolder(const std::string& path, std::string* reason)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error)
        *reason = fs::path(path).parent_path().string() + ": " + error.message();
    return !error;
}

}  // namespace

ScanJob::ScanJob(const Options& options_, const Method& method_) : options(options_), method(method_) {}

std::vector<OutputRecord> ScanJob::plannedOutputs(const ScanInput& input) const
{
    std::vector<OutputRecord> outputs{{"afm", input.relative, "", false}, {"png", input.relative + ".png", "", false}};
    if (options.pgm)
        outputs.push_back({"pgm", input.relative + ".pgm", "", false});
    return outputs;
}

std::string ScanJob::outputPath(const OutputRecord& output) const
{
    return (fs::path(options.outputDir) / output.path).string();
}

ScanRecord ScanJob::run(const ScanInput& input, std::vector<PendingOutput>& written) const
{
    const auto start = std::chrono::steady_clock::now();
    ScanRecord record;
    record.input = input;
    record.outputs = plannedOutputs(input);
    bool allThere = true;
    for (OutputRecord& output : record.outputs) {
        output.kept = !options.force && isOutputThere(outputPath(output));
        allThere = allThere && output.kept;
    }
    try {
        if (allThere) {
            record.outcome = Outcome::Skipped;
            record.sha256 = sha256OfFile(input.path);
            statedSize(input.path, &record.width, &record.height);
        } else {
            clean(record, written);
        }
        for (OutputRecord& output : record.outputs)
            if (output.kept)
                output.sha256 = sha256OfFile(outputPath(output));
    } catch (const std::bad_alloc&) {
        written.clear();  // their temporary files go with them
        record.outcome = Outcome::Failed;
        // The sentence of the window programs, with the size the header states.
        if (record.width == 0 || record.height == 0)
            statedSize(input.path, &record.width, &record.height);
        afm::AfmLayout size;
        size.width = record.width;
        size.height = record.height;
        record.reason = afm::refusalReason(afm::ReadStatus::OutOfMemory, size);
    }
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return record;
}

void ScanJob::clean(ScanRecord& record, std::vector<PendingOutput>& written) const
{
    // Read once: the digest and the image come from the same bytes.
    const std::string& path = record.input.path;
    std::vector<unsigned char> bytes;
    afm::ReadStatus status = readWholeFile(path, bytes);
    ImageAFM image;
    afm::AfmLayout layout;
    if (status == afm::ReadStatus::Ok) {
        record.sha256 = sha256Hex(bytes.data(), bytes.size());
        afm::AfmInput judged = afm::judgeAfm(afm::InputFile::fromBytes(bytes.data(), bytes.size()));
        status = judged.status;
        layout = judged.layout;
        if (status == afm::ReadStatus::Ok) {
            image.load(path.c_str(), judged);
            status = image.status();
        }
    }
    if (status != afm::ReadStatus::Ok) {
        record.outcome = Outcome::Refused;
        record.reason = afm::refusalReason(status, layout);
        return;
    }
    bytes = std::vector<unsigned char>();
    const int width = image.getWidth();
    const int height = image.getHeight();
    record.width = width;
    record.height = height;
    if (!method.anySize && !isPowerOfTwo(static_cast<long long>(width) * height)) {
        record.outcome = Outcome::Refused;
        record.reason = std::to_string(width) + " x " + std::to_string(height) + " = " +
                        std::to_string(static_cast<long long>(width) * height) +
                        " samples is not a power of two, which the transform needs";
        return;
    }

    // The source half of the preview while its samples are still in the cache.
    const bool preview = std::any_of(record.outputs.begin(), record.outputs.end(),
                                     [](const OutputRecord& output) { return output.kind == "png" && !output.kept; });
    const std::vector<unsigned char> shownSource =
        preview ? stretchedPixels(Signal1D(image), width, height) : std::vector<unsigned char>();
    CleanedScan cleaned = cleanScan(image, options.settings);
    record.numbers = cleaned.numbers;

    std::string reason;
    for (std::size_t index = 0; index < record.outputs.size(); ++index) {
        const OutputRecord& output = record.outputs[index];
        if (output.kept)
            continue;
        bool done = false;
        if (output.kind == "afm") {
            // The source's heights are read no more: the cleaned ones take
            // their place, between the header and further images they came with.
            for (int i = 0; i < height; ++i)
                std::copy_n(cleaned.heights.begin() + static_cast<std::ptrdiff_t>(i) * width, width, image.getRow(i));
            const std::string file = image.fileBytes();
            done = writeOutput(index, record, file.data(), file.size(), written, &reason);
        } else if (output.kind == "png") {
            const std::vector<unsigned char> both = sideBySide(shownSource, cleaned.stretched, width, height);
            const std::vector<unsigned char> png = encodeGreyPng(both, 2 * width, height, &reason);
            done = !png.empty() && writeOutput(index, record, png.data(), png.size(), written, &reason);
        } else {
            const std::vector<unsigned char> pgm = encodePgm(cleaned.stretched, width, height);
            done = writeOutput(index, record, pgm.data(), pgm.size(), written, &reason);
        }
        if (!done) {
            written.clear();
            record.outcome = Outcome::Failed;
            record.reason = reason;
            return;
        }
    }
    record.outcome = Outcome::Cleaned;
}

bool ScanJob::writeOutput(std::size_t index, ScanRecord& record, const void* bytes, std::size_t n,
                          std::vector<PendingOutput>& written, std::string* reason) const
{
    OutputRecord& output = record.outputs[index];
    const std::string target = outputPath(output);
    if (!makeParentFolder(target, reason))
        return false;
    PendingOutput pending;
    pending.output = index;
    pending.target = target;
    pending.file = std::make_unique<afm::SafeFileWriter>(target.c_str());
    pending.file->write(bytes, n);
    output.sha256 = sha256Hex(bytes, n);
    written.push_back(std::move(pending));
    return true;
}

void ScanJob::commit(ScanRecord& record, std::vector<PendingOutput>& written)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < written.size(); ++k) {
        const afm::WriteResult result = written[k].file->commit();
        if (!result) {
            record.outcome = Outcome::Failed;
            record.reason = written[k].target + ": " + result.reason();
            for (std::size_t later = k; later < written.size(); ++later)
                record.outputs[written[later].output].sha256.clear();
            break;
        }
    }
    written.clear();
    record.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace afmclean
