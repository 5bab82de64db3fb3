#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Scenes with a known surface for judging cleaning methods: a clean surface
// (the truth) and the same surface as an instrument would have scanned it,
// with chosen artefacts added. Both are whole 16-bit height samples, row
// after row, as an AFM file holds them; the same spec gives the same samples.
enum class SceneSurface {
    Grains5,   // flat, with round grains covering about 5 % of the area
    Grains30,  // the same, about 30 %
    Lattice,   // a hexagonal lattice of period 9 to 14 samples, turned
    Terraces,  // flat terraces with straight steps across the scan
    Rough,     // a random rough surface, structure from 4 to about 30 samples
};

// Artefacts, to be combined.
enum SceneArtefact : unsigned {
    ArtefactNone = 0,
    ArtefactRowOffsets = 1,  // each row shifted: a random walk from row to row, plus a few jumps
    ArtefactDrift = 2,       // slow drift and bow along the slow axis, and a row tilt that changes slowly
    ArtefactHum = 4,         // a periodic disturbance in scan time (with its second harmonic)
    ArtefactScars = 8,       // short runs along a row, far above or below the surface
    ArtefactNoise = 16,      // white noise
    ArtefactAll = 31,
};

struct SceneSpec {
    SceneSurface surface = SceneSurface::Grains5;
    unsigned artefacts = ArtefactNone;
    int width = 256;
    int height = 256;
    std::uint32_t seed = 1;
};

// A grain of the truth: centre (column, row) and the Gaussian's sigma in samples.
struct SceneGrain {
    double x = 0, y = 0, sigma = 1;
};

struct SynthScene {
    SceneSpec spec;
    std::vector<std::int16_t> truth;  // the clean surface
    std::vector<std::int16_t> scan;   // the surface with the artefacts
    std::vector<SceneGrain> grains;   // Grains5, Grains30
    // Terraces: each sample's terrace number, and 1 for samples 2 to 6 above
    // the terrace's lower step, 2 for samples 2 to 6 below its upper step.
    std::vector<int> terrace;
    std::vector<unsigned char> terraceSide;
    double stepHeight = 0;               // Terraces: the height of every step
    // Lattice: the plane waves it is made of, cycles per sample along the
    // rows (x) and down the columns (y).
    struct Wave {
        double x = 0, y = 0;
    };
    std::vector<Wave> latticeWaves;
    std::vector<double> humFrequencies;  // cycles per sample, in scan order
    int scarCount = 0;
};

SynthScene makeScene(const SceneSpec& spec);

const char* surfaceName(SceneSurface surface);
// "offsets", "drift", "hum", "scars", "noise", "all", "none", or names joined by '+'.
std::string artefactName(unsigned artefacts);
// e.g. "grains5-hum-256x256-s1"
std::string sceneName(const SceneSpec& spec);

// Every surface, and the artefact sets of a benchmark run: each alone, then all.
std::vector<SceneSurface> allSurfaces();
std::vector<unsigned> benchmarkArtefacts();

// Writes the scan and the truth as AFM files DIR/NAME-scan.000 and
// DIR/NAME-truth.000 (same header, made by the synthetic scan writer); true on success.
bool writeScene(const std::string& directory, const SynthScene& scene);
