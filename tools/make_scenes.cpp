// Writes the benchmark's scenes with known truth: for every surface and every
// artefact set, NAME-scan.000 and NAME-truth.000 in the output folder.
//   make_scenes OUTPUT_DIR [SIZE [SEEDS]]   (defaults: 256, 1 seed)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/SynthScene.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: make_scenes OUTPUT_DIR [SIZE [SEEDS]]\n");
        return 2;
    }
    const int size = argc >= 3 ? std::atoi(argv[2]) : 256;
    const int seeds = argc >= 4 ? std::atoi(argv[3]) : 1;
    if (size < 8 || size > 4096 || seeds < 1 || seeds > 100) {
        std::fprintf(stderr, "make_scenes: SIZE must be 8..4096 and SEEDS 1..100\n");
        return 2;
    }
    int written = 0;
    for (int seed = 1; seed <= seeds; ++seed)
        for (SceneSurface surface : allSurfaces())
            for (unsigned artefacts : benchmarkArtefacts()) {
                SceneSpec spec;
                spec.surface = surface;
                spec.artefacts = artefacts;
                spec.width = spec.height = size;
                spec.seed = static_cast<std::uint32_t>(seed);
                if (!writeScene(argv[1], makeScene(spec))) {
                    std::perror(argv[1]);
                    return 1;
                }
                ++written;
            }
    std::printf("%d scenes written to %s\n", written, argv[1]);
    return 0;
}
