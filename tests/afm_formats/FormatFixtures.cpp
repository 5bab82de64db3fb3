/*
 * Supplies the scans that the format tests run on, from two sources: real files looked up in a
 * samples folder, and small files assembled in memory. Tests of real files first ask
 * whyRealScansCannotRun and skip on a non-empty answer, then walk realScans and load each file by
 * its path. For made-up files, imageSection writes the header lines of one image and leaves its
 * offset open, and fixtureFile fills that in once it knows where the samples land. The nanometre
 * helper reads header text with its own regular expressions, so a test can check the library's
 * scale against a second derivation.
 */
#include "tests/afm_formats/FormatFixtures.h"

#include <cstdlib>
#include <regex>

#include "tests/afm_formats/FieldReaders.h"
#include "tests/support/TestFiles.h"

const std::vector<RealScan>& realScans()
{
    // Built on the first call and kept until the program ends, so references and pointers to its
    // entries stay valid between calls.
    static const std::vector<RealScan> scans{
        {"scan-01.000", {"Height", "Amplitude"}, 256},
        {"scan-02.000", {"Height", "Phase"}, 256},
        {"scan-03.000", {"Height"}, 256},
        {"scan-04.000", {"Height"}, 256},
        {"scan-05.000", {"Height", "Amplitude"}, 512},
        {"scan-06.000", {"Height", "Amplitude"}, 512},
        {"scan-07.000", {"Height", "Phase", "Amplitude Error"}, 512},
    };
    return scans;
}

std::string realScanPath(const RealScan& scan)
{
    return std::string(AFM_SAMPLES_DIR) + "/" + scan.file;
}

bool realScansHere()
{
    // The first scan stands for the whole set: a folder that holds it is taken to hold the others
    // too.
    return pathExists(realScanPath(realScans()[0]));
}

std::string whyRealScansCannotRun(bool withViewer)
{
    // Missing scans are reported ahead of a missing viewer, and the viewer is looked for only when
    // the caller needs it.
    if (!realScansHere())
        return "the real scans are not here";
    if (withViewer && !viewerAvailable())
        return "the field's viewer is not installed";
    return std::string();
}

std::string readRealScan(const RealScan& scan)
{
    return readBytes(realScanPath(scan));
}

std::vector<std::string> imageSection(const std::string& name, const std::string& quantity, int width, int height,
                                      int bytesPerPixel)
{
    // The offset line is a placeholder that fixtureFile matches as a whole, so both places must
    // spell it alike. The length is multiplied as long long to keep large images from overflowing
    // int: 16 x 8 samples of 4 bytes give 512.
    return {"\\Data offset: @",
            "\\Data length: " + std::to_string(static_cast<long long>(bytesPerPixel) * width * height),
            "\\Bytes/pixel: " + std::to_string(bytesPerPixel),
            "\\Valid data len X: " + std::to_string(width),
            "\\Valid data len Y: " + std::to_string(height),
            "\\@2:Image Data: S [" + quantity + "] \"" + name + "\""};
}

std::string fixtureFile(const std::vector<std::string>& globalLines,
                        const std::vector<std::vector<std::string>>& sections)
{
    // Offsets count from the start of the file, so the first image begins at 4096; after a
    // 512-byte image the next begins at 4608.
    const long long headerLength = 4096;
    std::string text = "\\*File list\r\n\\Version: 0x09200000\r\n";
    for (const std::string& line : globalLines)
        text += line + "\r\n";
    std::string samples;
    long long offset = headerLength;
    for (std::size_t n = 0; n < sections.size(); ++n) {
        text += "\\*Ciao image list\r\n";
        long long length = 0;
        int bytesPerPixel = 2;
        for (const std::string& line : sections[n]) {
            if (line.rfind("\\Data length: ", 0) == 0)
                length = std::atoll(line.c_str() + 14);
            if (line.rfind("\\Bytes/pixel: ", 0) == 0)
                bytesPerPixel = std::atoi(line.c_str() + 14);
        }
        for (const std::string& line : sections[n])
            text += (line == "\\Data offset: @" ? "\\Data offset: " + std::to_string(offset) : line) + "\r\n";
        for (long long k = 0; k < length / bytesPerPixel; ++k) {
            // Unsigned, so that the shifts below pick out two's complement bytes, low byte first.
            // Sample 0 of image 0 is -500, written as 0C FE in 2 bytes and 0C FE FF FF in 4.
            const auto value = static_cast<unsigned>((7 * k + static_cast<long long>(n)) % 1000 - 500);
            for (int b = 0; b < bytesPerPixel; ++b)
                samples += static_cast<char>((value >> (8 * b)) & 0xFF);
        }
        offset += length;
    }
    text += "\\*File list end\r\n\x1A";
    // Pads the header with zero bytes up to the promised offset. Longer text would be cut here, so
    // the lines passed in must fit in 4096 bytes.
    text.resize(static_cast<std::size_t>(headerLength), '\0');
    return text + samples;
}

// One count in nanometres, worked out here from the header text alone: the
// height image's Z scale value over 2^16, times the sensitivity it names.
double nanometresPerCountFromText(const std::string& bytes, int bytesPerPixel)
{
    // The header text ends at the first zero byte. This copy must outlive the matches below, which
    // point into it.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::smatch image, sensitivity;
    // Finds the Height image, then skips as few whole lines as possible to reach a Z scale line.
    // Group 1 is the name of the sensitivity, group 2 the scale in volts.
    const std::regex heightScale(R"(Image Data: S \[Height\][^\r]*\r\n(?:[^\r]*\r\n)*?\\@2:Z scale: V \[([^\]]+)\] \([^)]*\) ([0-9.]+) V)");
    if (!std::regex_search(text, image, heightScale))
        return 0;
    // The captured name becomes part of a new pattern, so its dots are escaped to match as plain
    // dots.
    const std::regex sens("\\\\@" + std::regex_replace(image[1].str(), std::regex(R"([.])"), R"(\.)") +
                          R"(: V ([0-9.]+) nm/V)");
    if (!std::regex_search(text, sensitivity, sens))
        return 0;
    // For example, 6.5536 V in 2-byte samples at 10 nm/V gives 6.5536 / 65536 * 10 = 0.001 nm a
    // count.
    return std::stod(image[2].str()) / (bytesPerPixel == 4 ? 4294967296.0 : 65536.0) * std::stod(sensitivity[1].str());
}

