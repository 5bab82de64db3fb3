// Destripe's results kept and compared, and its time by stage: what a change
// made only for speed must leave as it was.
//
//   destripe_check --write FILE [--samples DIR]    cleaned heights of every scene and real scan, as raw doubles
//   destripe_check --compare FILE [--samples DIR]  the same again, against FILE: per map the largest change and
//                                                  the samples that changed at all (exit 1 when any did)
//   destripe_check --stages SIZE [--rounds N]      the stages' times on the grains-over-5 % scene with
//                                                  everything, SIZE x SIZE, and the fresh pages each touched
//                                                  (minor faults), medians of N rounds (run it on one core:
//                                                  OMP_NUM_THREADS=1 taskset -c N)
//
// The scenes: both generators, every surface and artefact set, at 256 x 256,
// 384 x 320, 512 x 512 and 253 x 259, a tuning and a validation seed; the real scans
// from ../shared/afm-samples as they are read (not copied anywhere).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench/quality/InstrumentScenes.h"
#include "bench/quality/RealScans.h"
#include "bench/quality/SceneMap.h"
#include "cleaning/Destripe.h"
#include "cleaning/PlaneFit.h"
#include "cleaning/RowProfile.h"
#include "cleaning/destripe/BackgroundGuard.h"
#include "cleaning/destripe/BandingGuard.h"
#include "cleaning/destripe/HumRemoval.h"
#include "cleaning/destripe/RowAlignment.h"
#include "cleaning/destripe/ScarRepair.h"
#include "ostrel/images/Trace.h"
#include "tools/SynthScene.h"

using cleaning::HeightMap;

namespace {

struct Named {
    std::string name;
    HeightMap map;
};

std::vector<Named> inputs(const std::string& samples)
{
    std::vector<Named> list;
    // 253 x 259: rows that end in part of a vector, so the builds' tails are compared too.
    const int sizes[][2] = {{256, 256}, {384, 320}, {512, 512}, {253, 259}};
    for (const auto& size : sizes)
        for (unsigned seed : {1u, 101u}) {
            for (SceneSurface surface : allSurfaces())
                for (unsigned artefacts : benchmarkArtefacts()) {
                    SceneSpec spec;
                    spec.surface = surface;
                    spec.artefacts = artefacts;
                    spec.width = size[0];
                    spec.height = size[1];
                    spec.seed = seed;
                    list.push_back({sceneName(spec), sceneMap(makeScene(spec).scan, size[0], size[1])});
                }
            for (InstrumentSurface surface : instrumentSurfaces())
                for (InstrumentArtefact artefact : instrumentArtefacts()) {
                    InstrumentScene made = makeInstrumentScene(surface, artefact, size[0], size[1], seed);
                    list.push_back({made.name, std::move(made.scan)});
                }
        }
    for (int k = 1; k <= REAL_SCANS; ++k) {
        const std::string name = realScanName(k);
        HeightMap source = readScanHeights(samples + "/" + name);
        if (!source.empty())
            list.push_back({name, std::move(source)});
    }
    return list;
}

std::vector<Named> cleaned(const std::string& samples)
{
    std::vector<Named> list = inputs(samples);
#pragma omp parallel for schedule(dynamic)
    for (std::size_t k = 0; k < list.size(); ++k)
        cleaning::destripe(list[k].map);
    return list;
}

int write(const std::string& file, const std::string& samples)
{
    const std::vector<Named> list = cleaned(samples);
    std::ofstream out(file, std::ios::binary);
    for (const Named& n : list)
        out.write(reinterpret_cast<const char*>(n.map.samples.data()),
                  static_cast<std::streamsize>(n.map.count() * sizeof(double)));
    std::printf("%zu maps written to %s\n", list.size(), file.c_str());
    return out ? 0 : 2;
}

int compare(const std::string& file, const std::string& samples)
{
    const std::vector<Named> list = cleaned(samples);
    std::ifstream in(file, std::ios::binary);
    std::size_t changedMaps = 0;
    double worst = 0;
    std::string worstName;
    for (const Named& n : list) {
        std::vector<double> was(n.map.count());
        in.read(reinterpret_cast<char*>(was.data()), static_cast<std::streamsize>(was.size() * sizeof(double)));
        if (!in) {
            std::fprintf(stderr, "%s: %s ends before %s\n", file.c_str(), file.c_str(), n.name.c_str());
            return 2;
        }
        double largest = 0;
        std::size_t changed = 0;
        for (std::size_t k = 0; k < was.size(); ++k)
            if (std::memcmp(&was[k], &n.map.samples[k], sizeof(double)) != 0) {
                ++changed;
                largest = std::max(largest, std::fabs(was[k] - n.map.samples[k]));
            }
        if (changed > 0) {
            ++changedMaps;
            std::printf("%-40s %8zu samples changed, largest by %.3g\n", n.name.c_str(), changed, largest);
            if (largest >= worst) {
                worst = largest;
                worstName = n.name;
            }
        }
    }
    if (changedMaps == 0)
        std::printf("%zu maps, every sample the same bit for bit\n", list.size());
    else
        std::printf("%zu of %zu maps changed; largest change %.3g (%s)\n", changedMaps, list.size(), worst,
                    worstName.c_str());
    return changedMaps == 0 ? 0 : 1;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Minor page faults of this process so far: fresh pages a stage touched.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The stages as destripe runs them, each timed.
int stages(int size, int rounds)
{
    SceneSpec spec;
    spec.surface = SceneSurface::Grains5;
    spec.artefacts = ArtefactAll;
    spec.width = spec.height = size;
    const HeightMap scan = sceneMap(makeScene(spec).scan, size, size);
    const char* names[] = {"hum", "row means", "scars", "rows", "background guard", "banding guard", "plane",
                           "whole"};
    constexpr int STAGES = 8;
    std::vector<std::vector<double>> times(STAGES), faults(STAGES);
    const cleaning::DestripeOptions options;
    for (int round = 0; round < rounds; ++round) {
        HeightMap map = scan;
        cleaning::RemovalReport report;
        const auto whole = std::chrono::steady_clock::now();
        auto start = whole;
        const long wholeFaults = pageFaults();
        long startFaults = wholeFaults;
        auto lap = [&](int stage) {
            times[stage].push_back(msSince(start));
            const long now = pageFaults();
            faults[stage].push_back(static_cast<double>(now - startFaults));
            startFaults = now;
            start = std::chrono::steady_clock::now();
        };
        cleaning::removeHum(map, options.hum, report);
        lap(0);
        const std::vector<double> sourceRowMeans = cleaning::levelledRowMeans(map);
        lap(1);
        cleaning::repairScars(map, options.scars, report);
        lap(2);
        cleaning::RowCorrection correction;
        cleaning::alignRows(map, options.rows, report, &correction);
        lap(3);
        cleaning::keepBackgroundDown(map, correction);
        lap(4);
        std::optional<cleaning::Plane> fitted;
        for (int r = 0; r < cleaning::BANDING_ROUNDS; ++r)
            if (cleaning::keepBandingDown(sourceRowMeans, map, &fitted) == 0)
                break;
        lap(5);
        cleaning::subtractPlane(map, fitted ? *fitted : cleaning::fitPlane(map));
        lap(6);
        times[7].push_back(msSince(whole));
        faults[7].push_back(static_cast<double>(pageFaults() - wholeFaults));
        HeightMap direct = scan;
        cleaning::destripe(direct);
        if (direct.samples != map.samples)
            std::fprintf(stderr, "the stages run here no longer give destripe's result\n");
    }
    std::printf("%dx%d, medians of %d rounds (ms; fresh pages touched)\n", size, size, rounds);
    for (int s = 0; s < STAGES; ++s) {
        std::sort(times[s].begin(), times[s].end());
        std::sort(faults[s].begin(), faults[s].end());
        std::printf("  %-18s %9.2f %8.0f\n", names[s], times[s][times[s].size() / 2], faults[s][faults[s].size() / 2]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ostrel::setTraceTarget(ostrel::NO_TRACE);  // the scan reader's progress lines are not wanted here
    std::string mode, file, samples = AFM_SAMPLES_DIR;
    int size = 512, rounds = 7;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        const bool more = k + 1 < argc;
        if ((a == "--write" || a == "--compare") && more) {
            mode = a;
            file = argv[++k];
        } else if (a == "--stages" && more) {
            mode = a;
            size = std::atoi(argv[++k]);
        } else if (a == "--rounds" && more) {
            rounds = std::max(1, std::atoi(argv[++k]));
        } else if (a == "--samples" && more) {
            samples = argv[++k];
        } else {
            mode.clear();
            break;
        }
    }
    if (mode == "--write")
        return write(file, samples);
    if (mode == "--compare")
        return compare(file, samples);
    if (mode == "--stages" && size >= 8)
        return stages(size, rounds);
    std::fprintf(stderr,
                 "usage: destripe_check --write FILE | --compare FILE [--samples DIR]\n"
                 "       destripe_check --stages SIZE [--rounds N]\n");
    return 2;
}
