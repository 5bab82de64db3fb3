// Destripe's hum stage timed alone, on one scene with hum and on scenes
// without (most scans have none, so the path that finds nothing must be cheap):
//
//   hum_bench [--size N] [--rounds R] [--case C]   medians of R rounds, in ms
//                 (run it on one core: OMP_NUM_THREADS=1 taskset -c N); --case C
//                 times the C-th scene alone (0, 1, 2), for a profiler
//
// The scenes are the project's generator's: grains over 5 % with everything
// (hum with its second harmonic among the rest), grains over 5 % and terraces
// with white noise alone (the terraces' straight steps are a row of sharp
// lines that the stage must look at and leave), N x N.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/quality/SceneMap.h"
#include "cleaning/DestripeOptions.h"
#include "cleaning/HeightMap.h"
#include "cleaning/RemovalReport.h"
#include "cleaning/destripe/HumRemoval.h"
#include "tools/SynthScene.h"

int main(int argc, char** argv)
{
    int size = 512, rounds = 9, only = -1;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string a = argv[k];
        if (a == "--size")
            size = std::max(8, std::atoi(argv[k + 1]));
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[k + 1]));
        else if (a == "--case")
            only = std::atoi(argv[k + 1]);
    }
    struct Case {
        const char* name;
        SceneSurface surface;
        unsigned artefacts;
    };
    const Case cases[] = {{"grains5 all (hum)", SceneSurface::Grains5, ArtefactAll},
                          {"grains5 noise", SceneSurface::Grains5, ArtefactNoise},
                          {"terraces noise", SceneSurface::Terraces, ArtefactNoise}};
    std::vector<cleaning::HeightMap> scans;
    std::vector<const char*> names;
    for (int k = 0; k < 3; ++k) {
        const Case& c = cases[k];
        if (only >= 0 && k != only)
            continue;
        names.push_back(c.name);
        SceneSpec spec;
        spec.surface = c.surface;
        spec.artefacts = c.artefacts;
        spec.width = spec.height = size;
        const SynthScene scene = makeScene(spec);
        scans.push_back(sceneMap(scene.scan, size, size));
    }
    const cleaning::HumOptions options;
    std::vector<std::vector<double>> times(scans.size());
    std::vector<std::size_t> lines(scans.size());
    // The cases in turn within each round, so that a change of load falls on all alike.
    for (int round = 0; round < rounds; ++round)
        for (std::size_t c = 0; c < scans.size(); ++c) {
            cleaning::HeightMap map = scans[c];
            cleaning::RemovalReport report;
            const auto start = std::chrono::steady_clock::now();
            cleaning::removeHum(map, options, report);
            times[c].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            lines[c] = report.humFrequencies.size();
        }
    std::printf("hum stage, %dx%d, medians of %d rounds (ms)\n", size, size, rounds);
    for (std::size_t c = 0; c < scans.size(); ++c) {
        std::sort(times[c].begin(), times[c].end());
        std::printf("  %-20s %9.2f   (%zu lines taken)\n", names[c], times[c][times[c].size() / 2], lines[c]);
    }
    return 0;
}
