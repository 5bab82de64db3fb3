/*
 * Builds synthetic microscope scan files, and a plain grey picture, entirely from a seed and a few
 * options. makeSynthScan() first lays out the header block, then appends the samples of
 * synthHeights(), then one derived amplitude image for each further channel; writeSynthScan() puts
 * the same bytes on disk. Header and samples meet only through arithmetic: the offsets written as
 * text must match the order and size in which the images are appended. The order of the random
 * draws is part of the result: moving one changes the values made after it.
 */
#include "tools/SynthScan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int DEFAULT_DATA_OFFSET = 40960;
constexpr int HEADER_GRANULE = 4096;  // the instrument pads its header to whole 4 KB blocks

// A small generator of our own (splitmix64): the standard distributions are
// not required to give the same numbers on every library, this one does.
class SynthRandom {
public:
    explicit SynthRandom(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }

    double between(double low, double high) { return low + (high - low) * uniform(); }

    // Standard normal by Box-Muller; the second value of each pair is dropped
    // so that the sequence does not depend on how many were asked for before.
    double normal()
    {
        // uniform() can return 0 but not 1, so u lies in (0, 1] and the logarithm stays finite.
        // Drawing u in its own statement also fixes which of the two draws feeds the logarithm.
        double u = 1.0 - uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * PI * uniform());
    }

private:
    std::uint64_t state;
};

std::int16_t clipToSample(double v)
{
    // The limits are tested before the conversion because a value outside 16 bits would not
    // survive the cast: 40000.0 becomes 32767 instead of wrapping to a negative sample.
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    return static_cast<std::int16_t>(std::lround(v));
}

// A round grain on the surface: a Gaussian bump.
struct Grain {
    double x, y, radius, height;
};

// Positions and radii are in samples, heights in sample units. The number of draws depends on the
// random count alone, not on width or height, so the generator is left at the same point for every
// image size.
std::vector<Grain> scatterGrains(SynthRandom& random, int width, int height)
{
    const double side = std::max(width, height);
    const int count = 12 + static_cast<int>(random.uniform() * 20);
    std::vector<Grain> grains(count);
    for (Grain& g : grains) {
        g.x = random.between(0, width);
        g.y = random.between(0, height);
        // The longer side sets the scale: with 256 samples the radius runs from 3.06 to 13.3. The
        // added 0.5 keeps it above zero for an empty or tiny image, so grainHeight() does not
        // divide by zero.
        g.radius = side * random.between(0.01, 0.05) + 0.5;
        g.height = random.between(2000, 9000);
    }
    return grains;
}

double grainHeight(const std::vector<Grain>& grains, double x, double y)
{
    double sum = 0;
    for (const Grain& g : grains) {
        double dx = x - g.x, dy = y - g.y, r2 = g.radius * g.radius;
        double d2 = dx * dx + dy * dy;
        if (d2 < 16 * r2)  // beyond four radii the bump is below one height unit
            sum += g.height * std::exp(-d2 / (2 * r2));
    }
    return sum;
}

// The slow part of the surface: tilt in both directions and a slight bow
// (the scanner's arc), in height units over the normalised position.
struct Background {
    double tiltX, tiltY, bow;
    double at(double u, double v) const
    {
        // Centring makes both tilts cross zero in the middle of the image. At a corner cu and cv
        // are both 0.5 in size, so the bow lowers it by half its value: 3000 units for a bow of
        // 6000.
        double cu = u - 0.5, cv = v - 0.5;
        return tiltX * cu + tiltY * cv - bow * (cu * cu + cv * cv);
    }
};

// Periodic disturbance in scan order: the whole image read as one signal
// carries a sine of a fixed period (mains pickup, vibration), which shows as
// slanted stripes and as a clear peak pair in the spectrum.
struct Stripes {
    double amplitude, period, phase;
    // n keeps counting across row ends, so a row starts where the previous one left off. With a
    // period of 10 and 256 samples per row, each row moves on by 25.6 cycles and the stripes shift
    // by 0.6 of a cycle.
    double at(long long n) const { return amplitude * std::sin(2 * PI * n / period + phase); }
};

std::vector<std::int16_t> amplitudeFromHeights(const std::vector<std::int16_t>& heights, int width,
                                               SynthRandom& random)
{
    // The amplitude error follows the slope along the fast scan direction.
    std::vector<std::int16_t> amplitude(heights.size());
    for (std::size_t n = 0; n < heights.size(); ++n) {
        // width must not be 0 here, since the remainder would divide by zero; makeSynthScan()
        // passes at least 1, and without samples the loop does not run.
        int column = static_cast<int>(n % static_cast<std::size_t>(width));
        // The first sample of a row has no left neighbour: heights[n - 1] would be the end of the
        // row above and give a false spike.
        double slope = column == 0 ? 0.0 : double(heights[n]) - double(heights[n - 1]);
        amplitude[n] = clipToSample(4.0 * slope + 150.0 * random.normal());
    }
    return amplitude;
}

// ---- the header text -------------------------------------------------------

class HeaderText {
public:
    // The other overload and keys() end up here, which gives every key line the same form:
    // backslash, name, colon, space, value and CR LF, as in \Lines: 256.
    void key(const std::string& name, const std::string& value) { text << '\\' << name << ": " << value << "\r\n"; }
    void key(const std::string& name, long long value) { key(name, std::to_string(value)); }
    void keys(std::initializer_list<std::pair<std::string, std::string>> list)
    {
        for (const auto& [name, value] : list)
            key(name, value);
    }
    void section(const std::string& name) { text << "\\*" << name << "\r\n"; }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
};

std::string fixed(double v, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// Data length in this section is the size of the whole header block, not of an image, so it
// changes when headerBlock() enlarges the offset. The remaining values are constants or the seed;
// in particular no clock is read, which keeps the file repeatable.
void writeFileList(HeaderText& h, long long dataOffset, std::uint32_t seed)
{
    h.section("File list");
    h.keys({
        {"Version", "0x05120130"},
        {"Date", "03:14:07 PM Tue Mar 12 2019"},
        {"Start context", "OL2"},
        {"Data length", std::to_string(dataOffset)},
        {"Text", ""},
        {"History", ""},
        {"Navigator note", "synthetic surface, seed " + std::to_string(seed)},
        {"Engage X Pos", "-12834.7 um"},
        {"Engage Y Pos", "-30417.2 um"},
    });
}

void writeEquipmentList(HeaderText& h)
{
    h.section("Equipment list");
    h.keys({
        {"Description", "S200 CTRL"},
        {"Controller", "IV"},
        {"Microscope", "S200"},
        {"Extender", "Q4"},
        {"Tip Exchange", "None"},
        {"Vision", "FrameGrabber"},
        {"Zoom System", "Motorized"},
        {"Scanner file", "2217e.scn"},
        {"Profile name", "default"},
    });
}

void writeScannerList(HeaderText& h)
{
    h.section("Scanner list");
    h.keys({
        {"Scanner type", "Tube"},
        {"Serial number", "2217E"},
        {"Piezo size", "E"},
        {"File name", "2217e.scn"},
        {"Retracted offset der", "1"},
        {"Extended offset der", "10.5"},
        {"Allow rotation", "Allow"},
        {"Piezo cal", "430"},
    });
    const char* axes[] = {"X", "Y"};
    for (const char* axis : axes) {
        std::string a = axis;
        h.key(a + " sensitivity", a == "X" ? "131.08" : "148.92");
        h.key(a + " derate", a == "X" ? "0.211" : "0.236");
        h.key(a + " mag", a == "X" ? "1.3" : "1.2");
        h.key(a + " mag1", a == "X" ? "0.8" : "0.9");
        h.key(a + " arg", "3.5");
    }
    h.keys({
        {"X round", "0.05"},
        {"Orthogonality", "0.00872665"},
        {"X slow sensitivity", "127.31"},
        {"X slow derate", "0.352"},
        {"Y fast sensitivity", "133.87"},
        {"Y fast derate", "0.219"},
        {"X slow-fast coupling", "0.693018"},
        {"Y slow-fast coupling", "0.588347"},
        {"Fast cal freq", "2.44141"},
        {"Slow cal freq", "9.53674"},
        {"X offset sens", "280"},
        {"Y offset sens", "280"},
        {"@Sens. Zscan", "V 12.41870 nm/V"},
        {"@Sens. Current", "V -10.00000 nA/V"},
    });
}

void writeScanList(HeaderText& h, const SynthScanOptions& o)
{
    h.section("Ciao scan list");
    h.keys({
        {"Parameter select", "Main"},
        {"Operating mode", "Image"},
        {"Tip serial number", ""},
        {"Scan size", "5000 nm"},
        {"X offset", "0 nm"},
        {"Y offset", "0 nm"},
        {"Rotate Ang.", "0"},
        {"Samps/line", std::to_string(o.width)},
        {"Lines", std::to_string(o.height)},
        {"Y disable", "Enabled"},
        {"Aspect ratio", "1:1"},
        {"Bidirectional scan", "Disabled"},
        {"Scan line shift", "0"},
        {"Scan rate", "1.00144"},
        {"Tip velocity", "10.0144"},
        {"X drift", "0"},
        {"Y drift", "0"},
        {"Units", "Metric"},
        {"Color table", "12"},
        {"Capture direction", "Down"},
        {"Engage Setpoint", "1"},
        {"Drive feedback", "Disabled"},
        {"Drive gain", "80"},
        {"Gain start", "32"},
        {"Gain end", "192"},
        {"Pro. Gain factor", "1.5"},
        {"Z tolerance", "13791"},
        {"Engage Z sens.", "12.5"},
        {"Bias limit", "12 V"},
    });
    const char* profiler[][2] = {{"speed", "1"}, {"length goal", "500"}, {"length actual", "0.001"},
                                 {"scan time", "0.001"}, {"resolution", "0.001"}, {"x position", "0"},
                                 {"y position", "0"}, {"z position", "0"}, {"tilt angle", "0"},
                                 {"direction", "Forward"}, {"axis", "Aux"}, {"backlash-removal distance", "10"},
                                 {"backlash-removal speed", "33"}, {"ramp-up total-distance goal", "10"}};
    h.key("Profiler profiling", "Disabled");
    for (const auto& p : profiler)
        h.key(std::string("Profiler ") + p[0], p[1]);
    const char* engage[][2] = {{"X offset", "0 nm"}, {"Y offset", "0 nm"}, {"step size", "0.138889"},
                               {"Z avg.", "10"}, {"Z delay", "0.5"}, {"MRR", "-1"}};
    for (const auto& e : engage)
        h.key(std::string("Engage ") + e[0], e[1]);
    const char* rf[][2] = {{"current", "1"}, {"freq.", "100"}, {"Start freq.", "100"}, {"End freq.", "100"},
                           {"Step freq.", "100"}, {"power", "-30"}, {"Start power", "-30"},
                           {"End power", "-30"}, {"Step power", "0"}, {"RF", "Off"}, {"AM", "Off"},
                           {"lower limit", "-20"}, {"upper limit", "0"}, {"int. gain", "5"},
                           {"prop. gain", "5"}, {"engage", "Disabled"}, {"display", "Current"}};
    for (const auto& r : rf)
        h.key(std::string("HF ") + r[0], r[1]);
    const char* msm[][2] = {{"bias voltage", "0"}, {"resistance", "150"}, {"bias delay", "1"},
                            {"test current", "3"}, {"max sensor resist", "200"}, {"min sensor resist", "10"},
                            {"enable", "Enabled"}, {"Probe Delay", "2"}};
    for (const auto& m : msm)
        h.key(std::string("MSM ") + m[0], m[1]);
    h.keys({
        {"XY Closed Loop", "Off"},
        {"@InterleaveList", "S [InterleaveOffMode] \"Disabled\""},
        {"@MicroscopeList", "S [TMMode] \"Tapping\""},
        {"@FastScan List", "S [FastScanOff] \"Disabled\""},
    });
    // The long run of per-mode settings the instrument writes for every
    // feedback channel; they make the header several kilobytes long.
    const char* settings[] = {"Zmod", "SPMFeedbackList", "TipBiasCtrlList", "SampleBiasCtrlList",
                              "Input feedback", "AC+DC Bias", "Aux lockin", "Thermal hardware",
                              "MSM lockin", "PR lockin (Main)", "SCM Feedback", "Main Lock-in"};
    for (const char* s : settings)
        for (int mode = 2; mode <= 3; ++mode)
            h.key("@" + std::to_string(mode) + ":" + s, "S [] \"Off\"");
    const char* sensors[] = {"Deflection", "Amplitude", "Phase", "Frequency", "Friction", "Potential",
                             "TM Deflection", "X0", "Y0", "X1", "Y1", "Aux amplitude", "Aux phase",
                             "Thermal", "High Frequency", "Resistance", "Fast Z", "Input1", "Input2",
                             "MSM amplitude", "MSM phase", "PR amplitude", "PR phase", "PR Data",
                             "dC/dV amplitude", "dC/dV phase", "Feedback Bias", "Fast RMS", "Input3"};
    for (const char* s : sensors)
        h.key(std::string("@Sens. ") + s, "V 1.000000 ");
    h.key("@Sens. Zsens", "V 12.41870 nm/V");
    // The literal is split because a hex escape takes every hex digit that follows: joined, the C
    // would become part of the escape.
    h.key("@Sens. Temperature", "V 10.00000 \xBA" "C/V");  // a degree sign in the instrument's code page
    h.keys({
        {"@2:Z limit", "V [Sens. Zscan] (0.006713765 V/LSB) 440.0000 V"},
        {"@2:Integral gain", "0.5000000"},
        {"@2:Proportional gain", "0.8000000"},
    });
}

const char* channelName(int channel)
{
    static const char* names[] = {"Height", "Amplitude", "Phase"};
    return channel < 3 ? names[channel] : "Amplitude Error";
}

void writeImageList(HeaderText& h, const SynthScanOptions& o, long long dataOffset, int channel)
{
    const long long length = 2LL * o.width * o.height;
    h.section("Ciao image list");
    // Images lie back to back after the header. For 256 x 256 samples the length is 131072 bytes,
    // so with a header of 40960 bytes channel 1 starts at 172032; makeSynthScan() must append the
    // images in this order and without gaps.
    h.keys({
        {"Data offset", std::to_string(dataOffset + channel * length)},
        {"Data length", std::to_string(length)},
        {"Bytes/pixel", "2"},
        {"Start context", "OL"},
        {"Data type", "AFM"},
        {"Note", ""},
        {"Plane fit", channel == 0 ? "38 -211 1880.5 2" : "-4 0 -7 2"},
        {"Frame direction", "Down"},
        {"Samps/line", std::to_string(o.width)},
        {"Number of lines", std::to_string(o.height)},
        {"Aspect ratio", "1:1"},
        {"Scan size", "5 5 ~m"},
        {"Scan line", "Main"},
        {"Line direction", "Retrace"},
        {"Highpass", "0"},
        {"Lowpass", "0"},
        {"Realtime planefit", "Line"},
        {"Offline planefit", "Full"},
        {"Valid data start X", "0"},
        {"Valid data start Y", "0"},
        {"Valid data len X", std::to_string(o.width)},
        {"Valid data len Y", std::to_string(o.height)},
    });
    std::string name = channelName(channel);
    h.key("@2:Image Data", "S [" + name + "] \"" + name + "\"");
    h.key("@Z magnify", "C [2:Z scale] " + fixed(channel == 0 ? 1.185504 : 0.6073772, 7) + " ");
    h.key("@2:Z scale", channel == 0 ? "V [Sens. Zscan] (0.006713765 V/LSB) 7.237438 V"
                                     : "V [Sens. " + name + "] (0.0000381470 V/LSB) 0.8232117 V");
    h.key("@2:Z offset", "V [Sens. Zscan] (0.006713765 V/LSB)       0 V");
}

std::string headerText(const SynthScanOptions& o, long long dataOffset)
{
    HeaderText h;
    writeFileList(h, dataOffset, o.seed);
    writeEquipmentList(h);
    writeScannerList(h);
    writeScanList(h, o);
    // At least one image section is written even for a channel count of 0 or less, which agrees
    // with makeSynthScan(), where the height image is appended without a condition.
    for (int channel = 0; channel < std::max(1, o.channels); ++channel)
        writeImageList(h, o, dataOffset, channel);
    h.section("File list end");
    return h.str();
}

// The header block: text, one 0x1A, NULs up to D. D is the requested offset,
// grown to a whole number of 4 KB blocks when the text does not fit; the text
// states D itself, so the length is settled by repeating until it holds.
std::string headerBlock(const SynthScanOptions& o)
{
    long long dataOffset = o.dataOffset > 0 ? o.dataOffset : DEFAULT_DATA_OFFSET;
    std::string text = headerText(o, dataOffset);
    // The 1 is the room for the 0x1A. A text of 5000 bytes needs 5001, and (5001 + 4095) / 4096 =
    // 2 blocks gives 8192. The new offset may have more digits than the old and so lengthen the
    // text, hence the test is made again.
    while (static_cast<long long>(text.size()) + 1 > dataOffset) {
        long long needed = static_cast<long long>(text.size()) + 1;
        dataOffset = (needed + HEADER_GRANULE - 1) / HEADER_GRANULE * HEADER_GRANULE;
        text = headerText(o, dataOffset);
    }
    text.push_back('\x1A');
    // The loop guarantees that the text and its end mark fit, so resize() only pads and never
    // cuts; the block is then exactly as long as the offset it states.
    text.resize(static_cast<std::size_t>(dataOffset), '\0');
    return text;
}

// Low byte first, whatever the byte order of the machine. The cast to unsigned keeps the bit
// pattern and makes the shift plain: -2 is 0xFFFE and goes out as FE, FF.
void appendSamples(std::vector<unsigned char>& bytes, const std::vector<std::int16_t>& samples)
{
    for (std::int16_t s : samples) {
        auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<unsigned char>(u & 0xFF));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
}

}  // namespace

// Negative sizes count as 0 and give an empty vector. stripeAmplitude takes no part in the draws,
// so two scans that differ only in it share tilt, grains, drift and noise.
std::vector<std::int16_t> synthHeights(const SynthScanOptions& o)
{
    const int width = std::max(0, o.width), height = std::max(0, o.height);
    SynthRandom random(o.seed);
    // Braces evaluate their values from left to right, which fixes the order of the three draws;
    // ordinary function arguments would not.
    const Background background{random.between(-12000, 12000), random.between(-8000, 8000),
                                random.between(2000, 6000)};
    const Stripes stripes{o.stripeAmplitude, random.between(5.0, 13.0), random.between(0, 2 * PI)};
    const std::vector<Grain> grains = scatterGrains(random, width, height);
    std::vector<std::int16_t> heights(static_cast<std::size_t>(width) * height);
    double drift = 0;  // the slow wander of the scanner's zero from line to line
    for (int i = 0; i < height; ++i) {
        // A random walk: the steps add up, so after 256 lines the typical wander is 40 * 16 = 640
        // units. It is drawn once per line, before the noise of that line.
        drift += 40.0 * random.normal();
        for (int j = 0; j < width; ++j) {
            long long n = static_cast<long long>(i) * width + j;
            // The background is taken at sample centres as a fraction of the image, the grains at
            // whole sample positions. Only one call here draws random numbers, so the order of
            // evaluation cannot alter the result.
            double z = background.at((j + 0.5) / width, (i + 0.5) / height) + grainHeight(grains, j, i) + drift +
                       stripes.at(n) + 120.0 * random.normal();
            heights[static_cast<std::size_t>(n)] = clipToSample(z);
        }
    }
    return heights;
}

std::vector<unsigned char> makeSynthScan(const SynthScanOptions& o)
{
    const std::string header = headerBlock(o);
    std::vector<unsigned char> bytes(header.begin(), header.end());
    const std::vector<std::int16_t> heights = synthHeights(o);
    bytes.reserve(bytes.size() + 2 * heights.size() * std::max(1, o.channels));
    appendSamples(bytes, heights);
    // A separate generator, so synthHeights() alone gives the same heights as the file, whatever
    // the number of channels. All further channels share it, and each gets different noise over
    // the same slopes.
    SynthRandom random(o.seed ^ 0xA5A5A5A5u);
    for (int channel = 1; channel < o.channels; ++channel)
        appendSamples(bytes, amplitudeFromHeights(heights, std::max(1, o.width), random));
    return bytes;
}

bool writeSynthScan(const std::string& path, const SynthScanOptions& o)
{
    const std::vector<unsigned char> bytes = makeSynthScan(o);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test makes a failed flush of the last bytes show in the stream state. A
    // path that cannot be opened also ends here as false.
    out.close();
    return static_cast<bool>(out);
}

std::string makeSynthPnm(int width, int height, std::uint32_t seed)
{
    width = std::max(0, width);
    height = std::max(0, height);
    SynthRandom random(seed);
    const double period = random.between(6.0, 20.0), phase = random.between(0, 2 * PI);
    std::ostringstream pnm;
    pnm << "P2\n# synthetic striped surface, seed " << seed << "\n" << width << " " << height << "\n255\n";
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            // A gentle ramp, horizontal stripes and a little noise, kept in 0..255.
            double v = 64 + 96.0 * (i + j) / std::max(1, width + height) + 40 * std::sin(2 * PI * i / period + phase) +
                       8 * random.normal();
            // Without noise the value stays between 24 and 200, so the clamp only matters for rare
            // large noise. Breaking after 16 values keeps a line within 64 characters, at three
            // digits and a separator each.
            pnm << std::clamp(static_cast<int>(std::lround(v)), 0, 255) << ((j + 1) % 16 == 0 ? '\n' : ' ');
        }
        pnm << '\n';
    }
    return pnm.str();
}
