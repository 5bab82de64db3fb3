#include "tools/SynthScene.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <random>

#include "tools/SynthScan.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// The raw output of mt19937_64 is fixed by the C++ standard (the standard
// distributions are not), so uniform and normal values are made here.
class SceneRandom {
public:
    SceneRandom(std::uint32_t seed, std::uint64_t stream) : engine(seed * 0x9E3779B97F4A7C15ull ^ (stream << 32 | stream)) {}

    double uniform() { return (engine() >> 11) * (1.0 / 9007199254740992.0); }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    int below(int n) { return std::min(n - 1, static_cast<int>(uniform() * n)); }
    double normal()
    {
        const double u = 1.0 - uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * PI * uniform());
    }
    double sign() { return uniform() < 0.5 ? -1.0 : 1.0; }

private:
    std::mt19937_64 engine;
};

// Streams: the surface's numbers do not depend on the artefacts chosen, and
// each artefact's numbers not on the others.
enum Stream : std::uint64_t { SurfaceStream = 1,
                              OffsetStream,
                              DriftStream,
                              HumStream,
                              ScarStream,
                              NoiseStream };

// Rows lie one after another and at() does not check its range, so i and j must already lie
// inside. Doubles let several layers add up, even beyond 16 bits, before quantise() rounds them.
struct Canvas {
    int width, height;
    std::vector<double> z;
    double& at(int i, int j) { return z[static_cast<std::size_t>(i) * width + j]; }
};

void addGrains(Canvas& c, SynthScene& scene, double coverage, SceneRandom& random)
{
    const double area = static_cast<double>(c.width) * c.height;
    double covered = 0;
    while (covered < coverage * area) {
        SceneGrain g;
        g.sigma = random.between(2.5, 5.0);
        g.x = random.between(0, c.width);
        g.y = random.between(0, c.height);
        const double h = random.between(800, 1600);
        // Each grain counts as a full disc of 1.5 sigma, with overlaps and parts outside the
        // border included, so the coverage is nominal. On 128 x 128 samples at 0.05 the goal is
        // 819; grains of sigma 4 count 113 each, so the eighth one ends the loop.
        covered += PI * (1.5 * g.sigma) * (1.5 * g.sigma);
        const int r = static_cast<int>(std::ceil(4 * g.sigma));
        for (int i = std::max(0, int(g.y) - r); i <= std::min(c.height - 1, int(g.y) + r); ++i)
            for (int j = std::max(0, int(g.x) - r); j <= std::min(c.width - 1, int(g.x) + r); ++j) {
                const double d2 = (j - g.x) * (j - g.x) + (i - g.y) * (i - g.y);
                c.at(i, j) += h * std::exp(-d2 / (2 * g.sigma * g.sigma));
            }
        // Grains cut by the border are not measured.
        if (g.x > 4 * g.sigma && g.y > 4 * g.sigma && g.x < c.width - 4 * g.sigma && g.y < c.height - 4 * g.sigma)
            scene.grains.push_back(g);
    }
}

// Sum of plane waves, each row walked by a rotating phasor.
void addWave(Canvas& c, double amplitude, double kx, double ky, double phase)
{
    // kx and ky are in cycles per sample: kx = 0.1 turns the phasor by 36 degrees per column.
    // Starting it afresh for each row keeps the rounding error of the repeated products from
    // growing beyond one row.
    const std::complex<double> step = std::polar(1.0, 2 * PI * kx);
    for (int i = 0; i < c.height; ++i) {
        std::complex<double> p = std::polar(amplitude, 2 * PI * ky * i + phase);
        for (int j = 0; j < c.width; ++j) {
            c.at(i, j) += p.real();
            p *= step;
        }
    }
}

void addLattice(Canvas& c, SynthScene& scene, SceneRandom& random)
{
    const double period = random.between(9, 14), turn = random.between(0, PI / 3);
    const double amplitude = 300;
    for (int k = 0; k < 3; ++k) {
        const double a = turn + k * PI / 3;
        scene.latticeWaves.push_back({std::cos(a) / period, std::sin(a) / period});
        addWave(c, amplitude, std::cos(a) / period, std::sin(a) / period, random.between(0, 2 * PI));
    }
}

void addTerraces(Canvas& c, SynthScene& scene, SceneRandom& random)
{
    // Steps run more along the slow axis than along the rows, as on a sample
    // mounted the usual way; rows across a step are where row methods go wrong.
    const double spacing = random.between(40, 70), angle = random.between(PI / 12, PI / 4);
    const double offset = random.between(0, spacing);
    scene.stepHeight = 600;
    scene.terrace.assign(c.z.size(), 0);
    scene.terraceSide.assign(c.z.size(), 0);
    const double nx = std::cos(angle), ny = std::sin(angle);
    for (int i = 0; i < c.height; ++i)
        for (int j = 0; j < c.width; ++j) {
            // u is the distance across the steps. With spacing 50, u = 123 gives t = 2 and inside
            // = 23, unmarked; u = 104 gives inside = 4, side 1, just past an edge; u = 145 gives
            // inside = 45, side 2, just before the next. The two samples nearest each edge stay
            // unmarked.
            const double u = j * nx + i * ny + offset;
            const int t = static_cast<int>(std::floor(u / spacing));
            const double inside = u - t * spacing;
            const std::size_t n = static_cast<std::size_t>(i) * c.width + j;
            c.z[n] += scene.stepHeight * t;
            scene.terrace[n] = t;
            if (inside >= 2 && inside <= 6)
                scene.terraceSide[n] = 1;
            else if (inside >= spacing - 6 && inside <= spacing - 2)
                scene.terraceSide[n] = 2;
        }
}

void addRough(Canvas& c, SceneRandom& random)
{
    // Overlapping bumps and pits of 1.5 to 6 samples, one per 48 samples on
    // average: a continuous spectrum with structure from 4 to about 30
    // samples, RMS near 200.
    const int count = std::max(1, static_cast<int>(c.z.size() / 48));
    for (int k = 0; k < count; ++k) {
        const double sigma = random.between(1.5, 6.0);
        const double x = random.between(0, c.width), y = random.between(0, c.height);
        const double h = 160.0 * random.normal();
        const int r = static_cast<int>(std::ceil(3 * sigma));
        for (int i = std::max(0, int(y) - r); i <= std::min(c.height - 1, int(y) + r); ++i)
            for (int j = std::max(0, int(x) - r); j <= std::min(c.width - 1, int(x) + r); ++j) {
                const double d2 = (j - x) * (j - x) + (i - y) * (i - y);
                c.at(i, j) += h * std::exp(-d2 / (2 * sigma * sigma));
            }
    }
}

void addRowOffsets(Canvas& c, SceneRandom& random)
{
    std::vector<double> offset(c.height, 0.0);
    double walk = 0;
    for (int i = 0; i < c.height; ++i) {
        walk += 25.0 * random.normal();
        offset[i] = walk;
    }
    const int jumps = 3 + random.below(3);
    for (int k = 0; k < jumps; ++k) {
        const int from = random.below(c.height);
        const double size = random.sign() * random.between(300, 700);
        // A jump lasts to the end of the image, so the rows below it are shifted together; a start
        // at row 0 moves the whole image. Jumps may add up or cancel.
        for (int i = from; i < c.height; ++i)
            offset[i] += size;
    }
    for (int i = 0; i < c.height; ++i)
        for (int j = 0; j < c.width; ++j)
            c.at(i, j) += offset[i];
}

void addDrift(Canvas& c, SceneRandom& random)
{
    const double bow = random.sign() * random.between(400, 800), wander = random.between(150, 300);
    const double cycles = random.between(0.8, 1.8), phase = random.between(0, 2 * PI);
    const double tilt = random.sign() * random.between(200, 400);
    for (int i = 0; i < c.height; ++i) {
        const double y = 2.0 * (i + 0.5) / c.height - 1.0;  // -1 .. 1 down the scan
        const double level = bow * y * y + wander * std::sin(PI * cycles * y + phase);
        const double slope = tilt * y;  // height gained from the left to the right end of the row
        // The column factor averages to zero over a row, so the slope tips the row without
        // changing its mean. As y runs from -1 to 1, the tilt passes through zero in the middle of
        // the scan and reverses.
        for (int j = 0; j < c.width; ++j)
            c.at(i, j) += level + slope * ((j + 0.5) / c.width - 0.5);
    }
}

void addHum(Canvas& c, SynthScene& scene, SceneRandom& random)
{
    // Between 5 and 12 cycles per row, never a whole number of them (a whole
    // number would be vertical stripes, a pattern of the surface).
    const double perRow = random.below(7) + 5 + random.between(0.15, 0.85);
    const double f = perRow / c.width;
    const double amplitude = random.between(120, 200);
    const double phase1 = random.between(0, 2 * PI), phase2 = random.between(0, 2 * PI);
    scene.humFrequencies = {f, 2 * f};
    // n runs on across row ends, so the phase carries over. With 7.4 cycles per row, each row
    // begins 0.4 of a cycle later than the one above, which slants the pattern.
    for (std::size_t n = 0; n < c.z.size(); ++n) {
        const double t = static_cast<double>(n);
        // The phase in whole turns is reduced first, so that the angle stays small.
        const double turns1 = std::fmod(f * t, 1.0), turns2 = std::fmod(2 * f * t, 1.0);
        c.z[n] += amplitude * std::sin(2 * PI * turns1 + phase1) + 0.3 * amplitude * std::sin(2 * PI * turns2 + phase2);
    }
}

void addScars(Canvas& c, SynthScene& scene, SceneRandom& random)
{
    // One scar per 4096 samples and at least one, so 256 x 256 gives 16. Overlapping scars still
    // count separately in scarCount.
    const int count = std::max(1, static_cast<int>(c.z.size() / 4096));
    for (int k = 0; k < count; ++k) {
        const int length = 8 + random.below(33);
        const int row = 1 + random.below(std::max(1, c.height - 2));
        const int start = random.below(std::max(1, c.width - length));
        const double size = random.sign() * random.between(400, 1000);
        for (int j = start; j < std::min(c.width, start + length); ++j)
            c.at(row, j) += size;
    }
    scene.scarCount = count;
}

void addNoise(Canvas& c, SceneRandom& random)
{
    for (double& v : c.z)
        v += 40.0 * random.normal();
}

std::vector<std::int16_t> quantise(const std::vector<double>& z)
{
    std::vector<std::int16_t> out(z.size());
    // The clamp has to come before the cast: a value of 33000 would otherwise turn into a negative
    // sample.
    for (std::size_t n = 0; n < z.size(); ++n)
        out[n] = static_cast<std::int16_t>(std::lround(std::clamp(z[n], -32768.0, 32767.0)));
    return out;
}

bool writeAfm(const std::string& path, const SceneSpec& spec, const std::vector<std::int16_t>& samples)
{
    // The synthetic writer's file for this size, with its heights replaced.
    SynthScanOptions options;
    options.width = spec.width;
    options.height = spec.height;
    options.seed = spec.seed;
    std::vector<unsigned char> bytes = makeSynthScan(options);
    // The options keep their default of one channel, so the heights are the last bytes of the file
    // and their start is found from the end, whatever the header's length. samples must hold
    // exactly width * height values.
    const std::size_t start = bytes.size() - 2 * samples.size();
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const auto u = static_cast<std::uint16_t>(samples[n]);
        bytes[start + 2 * n] = static_cast<unsigned char>(u & 0xFF);
        bytes[start + 2 * n + 1] = static_cast<unsigned char>(u >> 8);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

SynthScene makeScene(const SceneSpec& spec)
{
    SynthScene scene;
    scene.spec = spec;
    const int width = std::max(1, spec.width), height = std::max(1, spec.height);
    scene.spec.width = width;
    scene.spec.height = height;
    Canvas c{width, height, std::vector<double>(static_cast<std::size_t>(width) * height, 0.0)};
    SceneRandom surface(spec.seed, SurfaceStream);
    switch (spec.surface) {
    case SceneSurface::Grains5: addGrains(c, scene, 0.05, surface); break;
    case SceneSurface::Grains30: addGrains(c, scene, 0.30, surface); break;
    case SceneSurface::Lattice: addLattice(c, scene, surface); break;
    case SceneSurface::Terraces: addTerraces(c, scene, surface); break;
    case SceneSurface::Rough: addRough(c, surface); break;
    }
    // The terraces climb across the whole scan; centre every surface near zero.
    double mean = 0;
    for (double v : c.z)
        mean += v;
    mean /= c.z.size();
    for (double& v : c.z)
        v -= mean;
    scene.truth = quantise(c.z);
    for (std::size_t n = 0; n < c.z.size(); ++n)
        c.z[n] = scene.truth[n];
    if (spec.artefacts & ArtefactRowOffsets) {
        SceneRandom r(spec.seed, OffsetStream);
        addRowOffsets(c, r);
    }
    if (spec.artefacts & ArtefactDrift) {
        SceneRandom r(spec.seed, DriftStream);
        addDrift(c, r);
    }
    if (spec.artefacts & ArtefactHum) {
        SceneRandom r(spec.seed, HumStream);
        addHum(c, scene, r);
    }
    if (spec.artefacts & ArtefactScars) {
        SceneRandom r(spec.seed, ScarStream);
        addScars(c, scene, r);
    }
    if (spec.artefacts & ArtefactNoise) {
        SceneRandom r(spec.seed, NoiseStream);
        addNoise(c, r);
    }
    scene.scan = quantise(c.z);
    return scene;
}

const char* surfaceName(SceneSurface surface)
{
    switch (surface) {
    case SceneSurface::Grains5: return "grains5";
    case SceneSurface::Grains30: return "grains30";
    case SceneSurface::Lattice: return "lattice";
    case SceneSurface::Terraces: return "terraces";
    case SceneSurface::Rough: return "rough";
    }
    return "?";
}

std::string artefactName(unsigned artefacts)
{
    if (artefacts == ArtefactNone)
        return "none";
    if (artefacts == ArtefactAll)
        return "all";
    // names[b] belongs to bit b, so the table has to follow the order of the flag bits: bits 0 and
    // 2 give offsets+hum. Bits above 4 are ignored.
    static const char* names[] = {"offsets", "drift", "hum", "scars", "noise"};
    std::string text;
    for (int b = 0; b < 5; ++b)
        if (artefacts & (1u << b)) {
            if (!text.empty())
                text += '+';
            text += names[b];
        }
    return text;
}

std::string sceneName(const SceneSpec& spec)
{
    // Terraces without artefacts at 256 x 128 with seed 3 become terraces-none-256x128-s3.
    return std::string(surfaceName(spec.surface)) + "-" + artefactName(spec.artefacts) + "-" +
           std::to_string(spec.width) + "x" + std::to_string(spec.height) + "-s" + std::to_string(spec.seed);
}

std::vector<SceneSurface> allSurfaces()
{
    return {SceneSurface::Grains5, SceneSurface::Grains30, SceneSurface::Lattice, SceneSurface::Terraces,
            SceneSurface::Rough};
}

std::vector<unsigned> benchmarkArtefacts()
{
    return {ArtefactRowOffsets, ArtefactDrift, ArtefactHum, ArtefactScars, ArtefactNoise, ArtefactAll};
}

bool writeScene(const std::string& directory, const SynthScene& scene)
{
    const std::string base = directory + "/" + sceneName(scene.spec);
    // The truth is written only when the scan succeeded, so a false result can leave the scan file
    // alone on disk. The directory must exist, since opening a file does not create one.
    return writeAfm(base + "-scan.000", scene.spec, scene.scan) && writeAfm(base + "-truth.000", scene.spec, scene.truth);
}
