#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cleaning/HeightMap.h"
#include "tools/SynthScene.h"

// Scenes whose artefacts are made as an instrument makes them, apart from the
// project's own scene generator (whose surfaces they reuse): drift continuous
// in scan time (each line carries part of it as a ramp), row offsets of
// several kinds, scars beside the terraces' steps, and a surface of tall
// sparse particles. Every kind has several shapes with parameters drawn from
// the seed.
enum class InstrumentArtefact {
    Drift,    // a creep, a bow over the slow axis, a settling transient in the first tenth, a slow wander
    Offsets,  // a slow random walk of the rows, a few tip-change jumps, a couple of lone rows
    Scars,    // scars, beside the steps where there are terraces
    Noise,    // white noise alone: nothing to remove
    All,      // drift, offsets, scars and noise together
};

enum class InstrumentSurface {
    Grains5,
    Grains30,
    Lattice,
    Terraces,
    Rough,
    Particles,  // a flat film with a few tall narrow particles (as a tapping-mode image of them)
};

struct InstrumentScene {
    std::string name;
    std::string surface, artefact;
    cleaning::HeightMap truth, scan;
    std::vector<SceneGrain> grains;  // where feature heights are measured (grains, particles)
    std::vector<SynthScene::Wave> latticeWaves;  // the lattice's waves, where there is one
    std::vector<int> terrace;
    std::vector<unsigned char> terraceSide;
};

InstrumentScene makeInstrumentScene(InstrumentSurface surface, InstrumentArtefact artefact, int width, int height,
                                    std::uint32_t seed);

std::vector<InstrumentSurface> instrumentSurfaces();
std::vector<InstrumentArtefact> instrumentArtefacts();
const char* instrumentArtefactName(InstrumentArtefact artefact);
