/*
 * Builds pairs of height maps from a seed: a true surface, and a scan of it with disturbances laid
 * on top. makeInstrumentScene fills the truth, either from the shared scene generator or from
 * particles(), rounds it, copies it to the scan, then lets the add functions change the scan
 * alone. One Draw passes through every step, so the order and number of draws are part of the
 * result: one more draw early on shifts all that follow. The two list functions give callers the
 * surfaces and artefacts to combine.
 */
#include "bench/quality/InstrumentScenes.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "bench/quality/SceneMap.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Draws of its own (not the scene generator's streams), the same on every platform.
class Draw {
public:
    // The unsigned arithmetic wraps, and since the multiplier is odd, different seeds still start
    // the engine differently.
    explicit Draw(std::uint32_t seed) : engine(seed * 2654435761u + 12345u) {}
    // The engine gives 0 to 2^32 - 1, so the fraction can be 0 but stays below 1.
    double uniform(double a = 0, double b = 1) { return a + (b - a) * (engine() / 4294967296.0); }
    // Both ends are included, and b must not be below a, or the modulo divides by zero. For (1,
    // 4), a fraction of 0.75 gives 3, hence 4.
    int integer(int a, int b) { return a + static_cast<int>(uniform() * (b - a + 1)) % (b - a + 1); }
    double normal()
    {
        // Box-Muller: two uniform draws make one normal value. The floor keeps log away from zero,
        // which uniform() can return.
        const double u = std::max(uniform(), 1e-300), v = uniform();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * PI * v);
    }

private:
    std::mt19937 engine;
};

SceneSurface sceneSurface(InstrumentSurface s)
{
    switch (s) {
    case InstrumentSurface::Grains5: return SceneSurface::Grains5;
    case InstrumentSurface::Grains30: return SceneSurface::Grains30;
    case InstrumentSurface::Lattice: return SceneSurface::Lattice;
    case InstrumentSurface::Terraces: return SceneSurface::Terraces;
    case InstrumentSurface::Rough: return SceneSurface::Rough;
    // Particles has no counterpart in the generator; both callers deal with it before coming here,
    // so the fallback below is not reached for it.
    case InstrumentSurface::Particles: break;
    }
    return SceneSurface::Grains5;
}

const char* surfaceText(InstrumentSurface s)
{
    return s == InstrumentSurface::Particles ? "particles" : surfaceName(sceneSurface(s));
}

// A film with slight roughness and a few tall narrow particles, up to 40
// times the roughness, as a tapping-mode image of particles on a substrate.
void particles(InstrumentScene& scene, Draw& draw)
{
    cleaning::HeightMap& z = scene.truth;
    const int w = z.width, h = z.height;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            z.at(i, j) = 15 * std::sin(0.11 * j + 0.7 * std::sin(0.05 * i)) * std::cos(0.09 * i);
    // 256 x 256 gives 10 particles; small maps still get 3.
    const int count = std::max(3, w * h / 6000);
    for (int k = 0; k < count; ++k) {
        const double x = draw.uniform(4, w - 5), y = draw.uniform(4, h - 5), sigma = draw.uniform(1.5, 3.5);
        const double top = draw.uniform(800, 4000);
        scene.grains.push_back({x, y, sigma});
        // At four sigma the Gaussian has fallen to exp(-8), about 0.0003, so even a 4000 peak is
        // cut off at a step of roughly 1.3. Overlapping particles add up.
        const int r = static_cast<int>(std::ceil(4 * sigma));
        for (int i = std::max(0, static_cast<int>(y) - r); i <= std::min(h - 1, static_cast<int>(y) + r); ++i)
            for (int j = std::max(0, static_cast<int>(x) - r); j <= std::min(w - 1, static_cast<int>(x) + r); ++j)
                z.at(i, j) += top * std::exp(-((j - x) * (j - x) + (i - y) * (i - y)) / (2 * sigma * sigma));
    }
}

// Drift in scan time t (0..1 over the whole scan, sample by sample): each
// line carries its share of it as a ramp.
void addDrift(cleaning::HeightMap& z, Draw& draw)
{
    const int w = z.width, h = z.height;
    const double n = static_cast<double>(w) * h;
    const double creep = draw.uniform(100, 600) * (draw.uniform() < 0.5 ? 1 : -1), tau = draw.uniform(0.1, 0.5);
    const double bow = draw.uniform(-400, 400);
    const double settle = draw.uniform(200, 1500) * (draw.uniform() < 0.5 ? 1 : -1), settleTau = draw.uniform(0.01, 0.04);
    double phase[3], period[3], amplitude[3];
    for (int k = 0; k < 3; ++k) {
        phase[k] = draw.uniform(0, 2 * PI);
        period[k] = draw.uniform(0.15, 0.8);
        amplitude[k] = draw.uniform(20, 120);
    }
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // The last sample of a row and the first of the next are only 1/n apart, so the drift
            // runs on across row ends. The division is in double, as an integer one would give 0
            // throughout.
            const double t = (static_cast<double>(i) * w + j) / n;
            // The creep levels off towards its full size, the bow is zero at mid-scan and largest
            // at both ends, and the settling term starts at full size: with settleTau 0.04, about
            // 8 % is left at t = 0.1.
            double d = creep * (1 - std::exp(-t / tau)) + bow * (2 * t - 1) * (2 * t - 1) +
                       settle * std::exp(-t / settleTau);
            for (int k = 0; k < 3; ++k)
                d += amplitude[k] * std::sin(2 * PI * t / period[k] + phase[k]);
            z.at(i, j) += d;
        }
}

void addOffsets(cleaning::HeightMap& z, Draw& draw)
{
    const int w = z.width, h = z.height;
    std::vector<double> offset(h, 0.0);
    const double step = draw.uniform(2, 12);
    // Each row builds on the one before, so the spread grows with the square root of the row
    // number: a step of 12 reaches about 192 by row 255.
    for (int i = 1; i < h; ++i)
        offset[i] = offset[i - 1] + step * draw.normal();
    const int jumps = draw.integer(1, 4);
    for (int k = 0; k < jumps; ++k) {
        // Starting at row 1 or later leaves at least one row before the jump; all rows from there
        // down move together.
        const int at = draw.integer(1, h - 1);
        const double size = draw.uniform(50, 400) * (draw.uniform() < 0.5 ? 1 : -1);
        for (int i = at; i < h; ++i)
            offset[i] += size;
    }
    const int lone = draw.integer(1, 3);
    for (int k = 0; k < lone; ++k)
        offset[draw.integer(0, h - 1)] += draw.uniform(60, 300) * (draw.uniform() < 0.5 ? 1 : -1);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            z.at(i, j) += offset[i];
}

// Scars: runs along a row far above or below; on terraces, beside a step.
void addScars(InstrumentScene& scene, Draw& draw)
{
    cleaning::HeightMap& z = scene.scan;
    const int w = z.width, h = z.height;
    const int count = std::max(4, h / 24);
    for (int k = 0; k < count; ++k) {
        int i = draw.integer(2, h - 3), j0 = draw.integer(0, w - 8);
        // If 50 tries find no step, the random position drawn above stands.
        if (!scene.terrace.empty()) {
            // A sample just beside a step: where the terrace number changes along the row.
            for (int tries = 0; tries < 50; ++tries) {
                const int ii = draw.integer(2, h - 3), jj = draw.integer(1, w - 2);
                const std::size_t at = static_cast<std::size_t>(ii) * w + jj;
                // jj is at least 1, so at - 1 is still in the same row.
                if (scene.terrace[at] != scene.terrace[at - 1]) {
                    i = ii;
                    // The scar starts 2 to 10 samples before the step. With the step at 100, a
                    // start at 98 always crosses it, while a start at 90 with length 8 ends at 97,
                    // just short.
                    j0 = std::max(0, jj - draw.integer(2, 10));
                    break;
                }
            }
        }
        const int length = draw.integer(8, std::max(9, w / 6));
        const double height = draw.uniform(150, 600) * (draw.uniform() < 0.7 ? 1 : -1);
        // Scars are cut at the row's end. The factor of 0.8 to 1 varies the height from sample to
        // sample without changing its sign.
        for (int j = j0; j < std::min(w, j0 + length); ++j)
            z.at(i, j) += height * (0.8 + 0.2 * draw.uniform());
    }
}

void addNoise(cleaning::HeightMap& z, Draw& draw, double sigma)
{
    for (double& v : z.samples)
        v += sigma * draw.normal();
}

}  // namespace

InstrumentScene makeInstrumentScene(InstrumentSurface surface, InstrumentArtefact artefact, int width, int height,
                                    std::uint32_t seed)
{
    InstrumentScene scene;
    scene.surface = surfaceText(surface);
    scene.artefact = instrumentArtefactName(artefact);
    scene.name = scene.surface + "-" + scene.artefact + "-" + std::to_string(width) + "x" + std::to_string(height) +
                 "-s" + std::to_string(seed);
    scene.truth = cleaning::HeightMap(width, height);
    // The enumerators' numeric values enter the seed, so reordering either enum changes the
    // scenes. Terraces with Scars at seed 1 gives 7919 + 393 + 2 = 8314.
    Draw draw(seed * 7919u + static_cast<unsigned>(surface) * 131u + static_cast<unsigned>(artefact));
    if (surface == InstrumentSurface::Particles) {
        particles(scene, draw);
    } else {
        SceneSpec spec;
        spec.surface = sceneSurface(surface);
        spec.artefacts = ArtefactNone;
        spec.width = width;
        spec.height = height;
        spec.seed = seed;
        const SynthScene made = makeScene(spec);
        scene.truth = sceneMap(made.truth, width, height);
        scene.grains = made.grains;
        scene.latticeWaves = made.latticeWaves;
        scene.terrace = made.terrace;
        scene.terraceSide = made.terraceSide;
    }
    // Rounded before the copy, so truth and scan both hold whole numbers.
    for (double& v : scene.truth.samples)
        v = std::round(v);
    scene.scan = scene.truth;
    const bool all = artefact == InstrumentArtefact::All;
    if (all || artefact == InstrumentArtefact::Drift)
        addDrift(scene.scan, draw);
    if (all || artefact == InstrumentArtefact::Offsets)
        addOffsets(scene.scan, draw);
    if (all || artefact == InstrumentArtefact::Scars)
        addScars(scene, draw);
    // Noise is added for every artefact, weaker unless it is the only one.
    addNoise(scene.scan, draw, artefact == InstrumentArtefact::Noise ? 40.0 : draw.uniform(3, 15));
    for (double& v : scene.scan.samples)
        v = std::round(std::clamp(v, -32768.0, 32767.0));
    return scene;
}

// destripe_check stores its maps without names, in the order of this list and the next, so a file
// written before a change of order no longer lines up.
std::vector<InstrumentSurface> instrumentSurfaces()
{
    return {InstrumentSurface::Grains5, InstrumentSurface::Grains30, InstrumentSurface::Lattice,
            InstrumentSurface::Terraces, InstrumentSurface::Rough, InstrumentSurface::Particles};
}

std::vector<InstrumentArtefact> instrumentArtefacts()
{
    return {InstrumentArtefact::Drift, InstrumentArtefact::Offsets, InstrumentArtefact::Scars,
            InstrumentArtefact::Noise, InstrumentArtefact::All};
}

const char* instrumentArtefactName(InstrumentArtefact artefact)
{
    switch (artefact) {
    case InstrumentArtefact::Drift: return "i-drift";
    case InstrumentArtefact::Offsets: return "i-offsets";
    case InstrumentArtefact::Scars: return "i-scars";
    case InstrumentArtefact::Noise: return "i-noise";
    case InstrumentArtefact::All: return "i-all";
    }
    return "?";
}
