/*
 * Runs the installed viewer and Python through the shell and turns the files they leave behind
 * into numbers that tests can compare. A program is looked up on the PATH, its arguments are
 * quoted, and runCommand starts it; its result lands in a scratch folder and is read back by
 * GwyReader or readPngGrey. The viewer's exit status is not used: the old result is deleted before
 * the run, so a failed run shows as a missing file and gives an empty result. The remaining
 * functions do arithmetic on pictures, to compare them by differences or by correlation.
 */
#include "tests/afm_formats/FieldReaders.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include "afm/ShownRows.h"
#include "tests/support/TestFiles.h"

namespace {

// Tries the folders in order and returns the first executable as a full path, or an empty string.
// Empty entries are skipped, though a shell would take them as the current folder.
std::string onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    // The test is <= because a PATH ending in a colon leaves at equal to the size; substr then
    // gives an empty folder and the loop ends at the break.
    while (at <= folders.size()) {
        const std::size_t colon = folders.find(':', at);
        const std::string folder = folders.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        const std::string candidate = folder + "/" + program;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    return std::string();
}

// Inside single quotes the shell leaves all characters alone except the quote itself, which has to
// close the string, appear escaped and open it again: it's becomes 'it'\\''s'.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The viewer keeps its settings under HOME: each run gets the scratch folder.
std::string viewerCommand(const std::string& scratch, const std::string& arguments)
{
    // The arguments go in as they are, so callers quote each path themselves. The empty DISPLAY
    // keeps the viewer from opening a window on the screen of whoever runs the tests.
    return "HOME=" + quoted(scratch) + " DISPLAY= " + arguments + " >/dev/null 2>&1";
}

// The viewer's own file format: "GWYP", then one serialised object (its
// type name, a zero byte, its length in 4 bytes, then its components:
// name, zero byte, one type letter, the value).
class GwyReader {
public:
    GwyReader(const std::string& bytes) : data(bytes) {}

    // Walks the container's components once, filling both maps under the components' full names.
    // After a false return they may be partly filled, so the caller must drop them.
    bool read(std::map<std::string, ViewerImage>& images, std::map<std::string, std::string>& titles)
    {
        if (data.compare(0, 4, "GWYP") != 0)
            return false;
        at = 4;
        std::string type;
        std::uint32_t size = 0;
        if (!header(type, size) || type != "GwyContainer")
            return false;
        const std::size_t end = at + size;
        while (ok && at < end) {
            const std::string name = cString();
            const char kind = byte();
            if (kind == 'o') {
                std::string objectType;
                std::uint32_t objectSize = 0;
                if (!header(objectType, objectSize))
                    return false;
                // Only data fields are opened. Any other object is jumped over by its stated
                // length, so its contents need not be understood.
                if (objectType == "GwyDataField")
                    field(at + objectSize, images[name]);
                else
                    at += objectSize;
            } else if (kind == 's') {
                // All top-level strings are kept, not only titles; readWithViewer later picks
                // those named like \"/0/data/title\".
                titles[name] = cString();
            } else {
                skip(kind);
            }
        }
        return ok;
    }

private:
    // Leaves at on the first byte of the contents. The size counts the contents only, so at + size
    // is the object's end, and it has to lie within the data.
    bool header(std::string& type, std::uint32_t& size)
    {
        type = cString();
        size = u32();
        return ok && at + size <= data.size();
    }
    std::string cString()
    {
        const std::size_t zero = data.find('\0', at);
        if (zero == std::string::npos) {
            // at stays where it is, so each loop here also tests ok; without that it would never
            // reach its end.
            ok = false;
            return std::string();
        }
        std::string text = data.substr(at, zero - at);
        at = zero + 1;
        return text;
    }
    char byte()
    {
        if (at >= data.size()) {
            ok = false;
            return 0;
        }
        return data[at++];
    }
    template <typename T>
    T value()
    {
        T v{};
        if (at + sizeof v > data.size()) {
            ok = false;
            return v;
        }
        // Copied, because a value may start at any byte and not at an aligned address. The bytes
        // are taken in the machine's order, which has to be the file's little-endian one.
        std::memcpy(&v, data.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::uint32_t u32() { return value<std::uint32_t>(); }
    // Must consume exactly the component's length, or the bytes after it would be read as a name.
    // Capital letters are arrays with a 4-byte count in front: 'D' with a count of 3 moves 4 + 24
    // bytes.
    void skip(char kind)
    {
        switch (kind) {
        case 'b': case 'c': at += 1; break;
        case 'i': at += 4; break;
        case 'q': case 'd': at += 8; break;
        case 's': cString(); break;
        case 'o': { std::string t; std::uint32_t n = 0; header(t, n); at += n; break; }
        // u32() itself moves at past the count. Adding its result to at is right because C++17
        // evaluates the right side of += first.
        case 'B': case 'C': at += u32(); break;
        case 'I': at += 4 * static_cast<std::size_t>(u32()); break;
        case 'Q': case 'D': at += 8 * static_cast<std::size_t>(u32()); break;
        case 'S': { const std::uint32_t n = u32(); for (std::uint32_t k = 0; ok && k < n; ++k) cString(); break; }
        case 'O': { const std::uint32_t n = u32(); for (std::uint32_t k = 0; ok && k < n; ++k) skip('o'); break; }
        // The length of an unknown type cannot be known, so reading cannot go on behind it.
        default: ok = false;
        }
        ok = ok && at <= data.size();
    }
    std::string unit(std::size_t end)
    {
        std::string text;
        while (ok && at < end) {
            const std::string name = cString();
            const char kind = byte();
            if (name == "unitstr" && kind == 's')
                text = cString();
            else
                skip(kind);
        }
        return text;
    }
    // Components may come in any order. One is taken only when both name and type letter fit;
    // otherwise it is skipped by its type.
    void field(std::size_t end, ViewerImage& image)
    {
        while (ok && at < end) {
            const std::string name = cString();
            const char kind = byte();
            if (name == "xres" && kind == 'i') image.xres = value<std::int32_t>();
            else if (name == "yres" && kind == 'i') image.yres = value<std::int32_t>();
            else if (name == "xreal" && kind == 'd') image.xreal = value<double>();
            else if (name == "yreal" && kind == 'd') image.yreal = value<double>();
            else if ((name == "si_unit_xy" || name == "si_unit_z") && kind == 'o') {
                std::string type;
                std::uint32_t size = 0;
                header(type, size);
                (name == "si_unit_xy" ? image.unitXY : image.unitZ) = unit(at + size);
            } else if (name == "data" && kind == 'D') {
                const std::uint32_t n = u32();
                // Checked before the resize: a damaged count could otherwise ask for up to 32 GB.
                if (at + 8 * static_cast<std::size_t>(n) > data.size()) {
                    ok = false;
                    return;
                }
                image.data.resize(n);
                std::memcpy(image.data.data(), data.data() + at, 8 * static_cast<std::size_t>(n));
                at += 8 * static_cast<std::size_t>(n);
            } else {
                skip(kind);
            }
        }
    }

    // A reference, not a copy: the string has to outlive the reader.
    const std::string& data;
    std::size_t at = 0;
    // Once false it stays false, so a run of reads can be checked once at the end.
    bool ok = true;
};

}  // namespace

// Writes width and height only on success; after an empty result they hold what the caller put
// there.
std::vector<double> readPngGrey(const std::string& path, int* width, int* height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // Set between the two calls: the first fills in the file's own format, and this one makes the
    // second convert to one grey byte a pixel. PNG_IMAGE_SIZE depends on it too.
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return std::vector<double>(pixels.begin(), pixels.end());
}

bool viewerAvailable()
{
    return !onPath("gwyddion").empty() && !onPath("gwyddion-thumbnailer").empty();
}

int runCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    std::size_t n;
    // Reads to the end even when nobody wants the output, so that the command does not block on a
    // full pipe or fail on a closed one.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output != nullptr)
            output->append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, as does a pipe that could not
    // be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<ViewerImage> readWithViewer(const std::string& path, const std::string& scratch)
{
    const std::string converted = scratch + "/viewer.gwy";
    std::remove(converted.c_str());
    runCommand(viewerCommand(scratch, quoted(onPath("gwyddion")) + " --no-splash --convert-to-gwy=" +
                                          quoted(converted) + " " + quoted(path)));
    const std::string bytes = readBytes(converted);
    std::map<std::string, ViewerImage> byName;
    std::map<std::string, std::string> titles;
    if (bytes.empty() || !GwyReader(bytes).read(byName, titles))
        return {};
    // "/0/data", "/1/data", ... in the order of their numbers.
    std::vector<ViewerImage> images;
    // Looked up by number, since the map sorts as text and would put \"/10/data\" before
    // \"/2/data\". The first missing number ends the list: with 0, 1 and 3 present, two images are
    // returned.
    for (int k = 0;; ++k) {
        const std::string name = "/" + std::to_string(k) + "/data";
        const auto found = byName.find(name);
        if (found == byName.end())
            break;
        // An image without a title gets an empty one.
        found->second.title = titles[name + "/title"];
        images.push_back(found->second);
    }
    return images;
}

std::vector<double> viewerThumbnail(const std::string& path, int size, const std::string& scratch, int* width,
                                    int* height)
{
    const std::string picture = scratch + "/thumbnail.png";
    std::remove(picture.c_str());
    runCommand(viewerCommand(scratch, quoted(onPath("gwyddion-thumbnailer")) + " gnome2 " + std::to_string(size) +
                                          " " + quoted(path) + " " + quoted(picture)));
    return readPngGrey(picture, width, height);
}

std::string numpyPython()
{
    // The system's own Python comes first, then whichever is on the PATH. Finding the program is
    // not enough: it must also import numpy without an error.
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string program = python[0] == '/' ? (access(python, X_OK) == 0 ? python : "") : onPath(python);
        if (!program.empty() && runCommand(quoted(program) + " -c 'import numpy' 2>/dev/null") == 0)
            return program;
    }
    return std::string();
}

// Multiplying a series by a positive factor or adding a constant does not change the result. A
// constant or empty series gives 0/0, a NaN, which fails any greater-than check.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (std::size_t k = 0; k < n; ++k) {
        ma += a[k];
        mb += b[k];
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t k = 0; k < n; ++k) {
        sab += (a[k] - ma) * (b[k] - mb);
        saa += (a[k] - ma) * (a[k] - ma);
        sbb += (b[k] - mb) * (b[k] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// Rows and columns that do not fill a whole block are dropped: a 5 x 4 picture with blocks of 2
// gives 2 x 2 means and ignores the fifth column. Dividing each pixel by the block's area while
// adding saves a second pass.
std::vector<double> blockMeans(const std::vector<double>& pixels, int width, int height, int block)
{
    const int w = width / block, h = height / block;
    std::vector<double> means(static_cast<std::size_t>(w) * h, 0.0);
    for (int i = 0; i < h * block; ++i)
        for (int j = 0; j < w * block; ++j)
            means[static_cast<std::size_t>(i / block) * w + j / block] +=
                pixels[static_cast<std::size_t>(i) * width + j] / (block * block);
    return means;
}

Apart apartFromShown(const std::vector<double>& viewer, const std::vector<double>& counts, int width, int height,
                     double perCount)
{
    const std::vector<double> shown = afm::shownRows(counts.data(), width, height);
    Apart apart;
    if (viewer.size() != shown.size()) {
        // Pictures of different sizes count as infinitely far apart. With largest left at 0, no
        // tolerance relative to it can let them pass.
        apart.worst = HUGE_VAL;
        return apart;
    }
    for (std::size_t s = 0; s < shown.size(); ++s) {
        apart.largest = std::max(apart.largest, std::fabs(viewer[s]));
        apart.worst = std::max(apart.worst, std::fabs(viewer[s] - shown[s] * perCount));
    }
    return apart;
}
