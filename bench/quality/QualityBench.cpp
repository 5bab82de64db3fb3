// Cleaning quality on scenes with known truth: every method on every scene
// (the project's scene generator and scenes whose artefacts are made as
// instruments make them; tuning seeds and validation seeds, reported apart),
// the residual against the truth, feature heights and horizontal banding; on
// the real scans, the banding and the background each method adds, measured
// on the heights as saved; destripe's stability under perturbations of 0.01
// of a count; its time against Ostrel's Auto. Prints the tables and writes
// them as CSV (one line per scene and method) and Markdown.
//
//   quality_bench [--sizes 256,512,384x320] [--seeds 2] [--validation-seeds 2] [--samples DIR]
//                 [--no-real] [--no-stability] [--no-timing] [--csv FILE] [--markdown FILE]
//                 [--only METHOD] [--verbose]
//
// Ostrel's and Vanmoro's transforms leave sizes that are not a power of two
// untouched. Run the timing on one core: OMP_NUM_THREADS=1 taskset -c N.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/quality/InstrumentScenes.h"
#include "bench/quality/RealScans.h"
#include "bench/quality/SceneMap.h"
#include "cleaning/Cleaners.h"
#include "cleaning/RowProfile.h"
#include "ostrel/images/Trace.h"
#include "quality/QualityMetrics.h"
#include "tools/SynthScene.h"

using cleaning::HeightMap;
using cleaning::Report;

namespace {

// One scene size in samples, not necessarily square: "384x320" is width 384 and height 320. On the
// command line parseSizes holds both sides within 8 to 4096.
struct Size {
    int width, height;
};

struct Settings {
    std::vector<Size> sizes{{256, 256}, {512, 512}, {384, 320}};
    // main accepts at most 100 here. Together with the validation seeds starting at 101, that
    // limit keeps the two sets disjoint, so raising it past 100 would let a tuning seed turn up
    // among the validation seeds.
    int seeds = 2;             // tuning seeds 1..seeds
    int validationSeeds = 2;   // seeds 101.. that no threshold was ever tuned on, reported apart
    bool stability = true;     // perturbed copies of the real scans and of the 256 scenes of seed 1
    bool timing = true;        // destripe against Ostrel's Auto at 512 and 2048
    bool real = true;
    // The default folder is a macro that the build must define. A scan that cannot be read from it
    // is skipped by runReal, so a missing folder gives a report without the real-scan section and
    // not an error.
    std::string samples = AFM_SAMPLES_DIR;
    std::string csv = "quality.csv";
    std::string markdown = "quality.md";
    // Empty keeps every method. Otherwise a method stays when its full name occurs somewhere in
    // this text, so "none,destripe" keeps two.
    std::string only;
    bool verbose = false;  // a line per scene of what destripe removed, octaves of the real scans
};

// ---- the methods -------------------------------------------------------------

// A method as the benchmark runs it: a row of the cleaner table (with the
// table's default settings, Vanmoro's filter options as a first "Ok" stores
// them), or no cleaning at all.
struct Method {
    const char* name;
    // Marks the candidates for "best reference" in reportSet, where destripe's residual is
    // compared with the lowest mean among the methods flagged here.
    bool reference;  // one of the field's row corrections
    // Not owned: it points at the row that cleanerFor returned, which has to outlive the list of
    // methods.
    const cleaning::Cleaner* cleaner;  // null: no cleaning

    // Cleans the map in place, so callers hand in a fresh copy of the scan for each method. The
    // settings are built anew on every call, with only the method changed, so no run can influence
    // the next one and threads can share one Method.
    Report run(HeightMap& map) const
    {
        // The uncleaned baseline leaves the map as it is and returns an empty report. Its residual
        // therefore shows what the scan itself scores, and number() and numbers() read 0 and an
        // empty list from its report.
        if (cleaner == nullptr)
            return Report{};
        cleaning::Settings settings;
        settings.method = cleaner->method;
        return cleaning::clean(map, settings);
    }
};

// The order here becomes the order of the columns in every table and of the rows within a scene.
// "none" comes first, followed by the six cleaners. The names come from the cleaner table, while
// the reports look up "destripe" by that literal text, so the two must agree.
std::vector<Method> methods()
{
    using cleaning::cleanerFor;
    using M = cleaning::Method;
    std::vector<Method> list{{"none", false, nullptr}};
    for (M m : {M::Auto, M::Correction, M::MedianRows, M::MedianDifferences, M::LineRows, M::Destripe}) {
        // Only the three row corrections count as references. Auto and Correction are run and
        // shown in the tables, but the targets are not measured against them.
        const bool reference = m == M::MedianRows || m == M::MedianDifferences || m == M::LineRows;
        list.push_back({cleanerFor(m).name, reference, &cleanerFor(m)});
    }
    return list;
}

// ---- scenes ------------------------------------------------------------------

HeightMap difference(const HeightMap& a, const HeightMap& b)
{
    // The copy gives the result a's dimensions, and the loop runs over a's count, so b must hold
    // at least as many samples as a.
    HeightMap d = a;
    for (std::size_t n = 0; n < d.count(); ++n)
        d.samples[n] -= b.samples[n];
    return d;
}

std::string fmtG(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

// A number of the report, 0 (or none) when it has no such number.
double number(const Report& r, const char* name)
{
    // The value is a variant, and get_if returns null for an alternative that is not held, so the
    // types are tried in turn. A flag comes back as 1 or 0, which lets callers test it with != 0.
    // A list of numbers falls through to 0 and has to be read with numbers().
    const cleaning::ReportNumber* n = r.find(name);
    if (n == nullptr)
        return 0;
    if (const bool* b = std::get_if<bool>(&n->value))
        return *b;
    if (const long long* i = std::get_if<long long>(&n->value))
        return static_cast<double>(*i);
    if (const double* d = std::get_if<double>(&n->value))
        return *d;
    return 0;
}

std::vector<double> numbers(const Report& r, const char* name)
{
    // A missing entry and an entry of another type both give an empty list, so callers can take
    // size() as a count without checking first.
    const cleaning::ReportNumber* n = r.find(name);
    const std::vector<double>* v = n ? std::get_if<std::vector<double>>(&n->value) : nullptr;
    return v ? *v : std::vector<double>{};
}

// What destripe removed, in a few words.
std::string removedText(const Report& r)
{
    std::ostringstream out;
    // This entry serves as the mark of a destripe report. Reports without it give an empty text,
    // so the verbose output can call this for every method.
    if (r.find("scars_repaired") == nullptr)
        return "";
    out << number(r, "rows_aligned") << " rows";
    if (number(r, "drift_only") != 0)
        out << " (drift, degree " << number(r, "drift_degree") << ")";
    if (number(r, "row_stage_skipped") != 0)
        out << " (row stage skipped)";
    // The first frequency opens the bracket and the last one closes it, with slashes between.
    // Frequencies 0.12 and 0.25 print as ", 2 hum lines [0.12/0.25]", and an empty list prints ",
    // 0 hum lines" with no bracket at all.
    const std::vector<double> hum = numbers(r, "hum_frequencies");
    out << ", " << hum.size() << " hum lines";
    for (std::size_t k = 0; k < hum.size(); ++k)
        out << (k ? "/" : " [") << fmtG(hum[k]) << (k + 1 == hum.size() ? "]" : "");
    out << ", " << number(r, "scars_repaired") << " scars";
    return out.str();
}

std::vector<quality::GrainSite> grainSites(const std::vector<SceneGrain>& grains)
{
    std::vector<quality::GrainSite> sites;
    // The three lengths of a site scale with the grain's own sigma, so small and large grains are
    // measured in the same proportions: a sigma of 4 gives 4, 10 and 14.
    for (const SceneGrain& g : grains)
        sites.push_back({g.x, g.y, 1.0 * g.sigma, 2.5 * g.sigma, 3.5 * g.sigma});
    return sites;
}

std::vector<quality::LatticeWave> latticeOf(const std::vector<SynthScene::Wave>& waves)
{
    std::vector<quality::LatticeWave> lattice;
    // Only the two components of each wave are passed on. The amplitude is measured on the maps
    // themselves, once on the truth and once on the cleaned heights.
    for (const SynthScene::Wave& w : waves)
        lattice.push_back({w.x, w.y});
    return lattice;
}

// Stands for "not measured" throughout the results: Stat::add skips it, Worst::note ignores it and
// fmt prints it as a dash. A 0 in its place would count as a feature that was wiped out.
double nan() { return std::nan(""); }

// One scene of either generator, with what it is judged by.
struct Scene {
    std::string name, surface, artefact, set;  // set: "tuning" or "validation"
    int width = 0, height = 0;
    unsigned seed = 0;
    HeightMap truth, scan;
    // What the feature heights are measured at. A surface without grains, lattice or terraces
    // leaves the matching member empty, and runScenes then records NaN for that ratio.
    std::vector<SceneGrain> grains;
    std::vector<quality::LatticeWave> lattice;
    std::vector<int> terrace;
    std::vector<unsigned char> terraceSide;
};

// Builds every scene in memory before any cleaning starts, so memory grows with sizes x seeds x
// (surface and artefact pairs of both generators). Each scene keeps two full height maps, the
// truth and the scan.
std::vector<Scene> scenes(const Settings& s)
{
    std::vector<Scene> list;
    std::vector<std::pair<unsigned, std::string>> seeds;
    for (int k = 1; k <= s.seeds; ++k)
        seeds.push_back({static_cast<unsigned>(k), "tuning"});
    // Validation seeds are numbered from 101, so a count of 2 gives 101 and 102. The set name
    // travels with the scene into each Row, and reportSet selects by it.
    for (int k = 1; k <= s.validationSeeds; ++k)
        seeds.push_back({static_cast<unsigned>(100 + k), "validation"});
    for (const Size& size : s.sizes)
        for (const auto& seed : seeds) {
            for (SceneSurface surface : allSurfaces())
                for (unsigned artefacts : benchmarkArtefacts()) {
                    SceneSpec spec;
                    spec.surface = surface;
                    spec.artefacts = artefacts;
                    spec.width = size.width;
                    spec.height = size.height;
                    spec.seed = seed.first;
                    // The generator's plain sample arrays are turned into height maps by sceneMap,
                    // with the same width and height as the spec asked for. The instrument scenes
                    // further down already carry height maps, which are simply moved.
                    const SynthScene made = makeScene(spec);
                    Scene scene;
                    scene.name = sceneName(spec);
                    scene.surface = surfaceName(surface);
                    scene.artefact = artefactName(artefacts);
                    scene.set = seed.second;
                    scene.width = size.width;
                    scene.height = size.height;
                    scene.seed = seed.first;
                    scene.truth = sceneMap(made.truth, size.width, size.height);
                    scene.scan = sceneMap(made.scan, size.width, size.height);
                    scene.grains = made.grains;
                    scene.lattice = latticeOf(made.latticeWaves);
                    scene.terrace = made.terrace;
                    scene.terraceSide = made.terraceSide;
                    list.push_back(std::move(scene));
                }
            for (InstrumentSurface surface : instrumentSurfaces())
                for (InstrumentArtefact artefact : instrumentArtefacts()) {
                    // Not const, unlike the generator's scene above, so that its maps and lists
                    // can be moved out and not copied. Nothing may read those members of it after
                    // the moves.
                    InstrumentScene made = makeInstrumentScene(surface, artefact, size.width, size.height, seed.first);
                    Scene scene;
                    scene.name = made.name;
                    scene.surface = made.surface;
                    scene.artefact = made.artefact;
                    scene.set = seed.second;
                    scene.width = size.width;
                    scene.height = size.height;
                    scene.seed = seed.first;
                    scene.truth = std::move(made.truth);
                    scene.scan = std::move(made.scan);
                    scene.grains = std::move(made.grains);
                    scene.lattice = latticeOf(made.latticeWaves);
                    scene.terrace = std::move(made.terrace);
                    scene.terraceSide = std::move(made.terraceSide);
                    list.push_back(std::move(scene));
                }
        }
    return list;
}

struct Row {  // one scene, one method
    std::string scene, surface, artefact, method, set;
    int width, height;
    unsigned seed;
    // The residual is a fraction of the scan's own error. Grain, step and lattice are cleaned
    // height over true height, so 1 is ideal, and NaN where the scene has no such feature. Banding
    // is the share of the scan's banding that is left. The time covers the cleaning call alone.
    double residual, grain, step, lattice, banding, ms;
    Report report;
};

// Runs every method on every scene and measures the outcome against the truth. Scenes are shared
// out among threads, while the methods of one scene run one after another on the same thread, so
// the measures of the truth are computed once per scene.
std::vector<Row> runScenes(const std::vector<Scene>& all, const Settings& s, const std::vector<Method>& ms)
{
    // Sized in full before the loop, so each thread writes only its own slots and no lock is
    // needed. The slot is scene x methods + method: with 7 methods, scene 2 and method 3 go to 17.
    // The order of the results therefore does not depend on which thread finishes first.
    std::vector<Row> rows(all.size() * ms.size());
#pragma omp parallel for schedule(dynamic)
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Scene& scene = all[k];
        const auto sites = grainSites(scene.grains);
        // Measured with the same sites and the same function as the cleaned map later. Any bias of
        // the measure then largely enters both sides of the ratio, and a method that changes
        // nothing on a perfect scan would score exactly 1.
        const double truthGrain = sites.empty() ? 0 : quality::medianGrainHeight(scene.truth, sites);
        const double truthStep =
            scene.terrace.empty() ? 0 : quality::medianStepHeight(scene.truth, scene.terrace, scene.terraceSide);
        const double truthLattice = quality::latticeAmplitude(scene.truth, scene.lattice);
        // The truth is subtracted first, so the surface's own row-to-row variation does not count
        // as banding. The real scans have no truth to subtract, so runReal measures the whole
        // profile and starts at 2 cycles, not at 1.
        const double scanBanding = quality::rowBandingPower(difference(scene.scan, scene.truth), 1);
        for (std::size_t q = 0; q < ms.size(); ++q) {
            const Method& m = ms[q];
            // The copy is made before the clock starts, so that copying the map is not charged to
            // the method.
            HeightMap cleaned = scene.scan;
            const auto start = std::chrono::steady_clock::now();
            Report report = m.run(cleaned);
            const double elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            Row& r = rows[k * ms.size() + q];
            r.scene = scene.name;
            r.surface = scene.surface;
            r.artefact = scene.artefact;
            r.set = scene.set;
            r.method = m.name;
            r.width = scene.width;
            r.height = scene.height;
            r.seed = scene.seed;
            r.residual = quality::residualFraction(scene.scan, cleaned, scene.truth);
            // The guards keep a division by zero out of the tables. With a true grain height of 10
            // and a cleaned one of 9.8 the ratio is 0.98, which reportSet turns into an error of
            // 0.02, just at the 2 % target.
            r.grain = sites.empty() || truthGrain == 0 ? nan()
                                                       : quality::medianGrainHeight(cleaned, sites) / truthGrain;
            r.step = scene.terrace.empty() || truthStep == 0
                         ? nan()
                         : quality::medianStepHeight(cleaned, scene.terrace, scene.terraceSide) / truthStep;
            r.lattice = truthLattice > 0 ? quality::latticeAmplitude(cleaned, scene.lattice) / truthLattice : nan();
            r.banding = scanBanding > 0
                            ? quality::rowBandingPower(difference(cleaned, scene.truth), 1) / scanBanding
                            : nan();
            r.ms = elapsed;
            r.report = report;
            // Written from inside the parallel loop, so these lines appear in the order in which
            // scenes finish, which can differ from run to run.
            if (s.verbose && r.method == "destripe")
                std::fprintf(stderr, "%-36s %.3f  %s\n", r.scene.c_str(), r.residual, removedText(r.report).c_str());
        }
    }
    return rows;
}

// ---- stability ---------------------------------------------------------------

// The largest change of a cleaned height when every input height moves by at
// most 0.01 of a count: all up, all down, a checkerboard of either sign and a
// random pattern. A decision that jumps at a bar may do so for one sign only,
// so both signs of each regular pattern are tried and the worst is reported.
double instability(const HeightMap& source)
{
    cleaning::Settings settings;
    settings.method = cleaning::Method::Destripe;
    // The reference result comes from the unmoved heights with identical settings. Neither side is
    // rounded as asSaved would do it, so changes smaller than a count remain visible.
    HeightMap base = source;
    cleaning::clean(base, settings);
    double worst = 0;
    // A fixed start value makes the random pattern the same in every run and for every thread, so
    // a figure can be reproduced. The state advances only during the random pattern.
    std::uint32_t state = 12345;
    // Patterns is no pattern but the count that ends the loop. A new pattern goes before it and
    // needs its own case below, because the default branch produces the random one.
    enum { Up, Down, CheckerEven, CheckerOdd, Random, Patterns };
    for (int pattern = 0; pattern < Patterns; ++pattern) {
        HeightMap moved = source;
        for (int i = 0; i < moved.height; ++i)
            for (int j = 0; j < moved.width; ++j) {
                // Neighbours in a row and in a column get opposite signs: (0,0) moves by +1, (0,1)
                // and (1,0) by -1, each then scaled to 0.01 of a count.
                const double checker = (i + j) % 2 ? -1.0 : 1.0;
                double shift = 0;
                switch (pattern) {
                case Up: shift = 1; break;
                case Down: shift = -1; break;
                case CheckerEven: shift = checker; break;
                case CheckerOdd: shift = -checker; break;
                default:
                    state = state * 1664525u + 1013904223u;
                    // The low 8 bits are dropped, and the remaining 24 are scaled to -1 up to just
                    // below 1. A shifted value of 0 gives -1 and 8388608 gives 0.
                    shift = (state >> 8) / 16777216.0 * 2 - 1;
                }
                moved.at(i, j) += 0.01 * shift;
            }
        cleaning::clean(moved, settings);
        // Keeps the single largest change over all samples and patterns, not a mean, so one height
        // that jumps is enough to show. A NaN difference never replaces the value held, since
        // std::max keeps its first argument when the comparison is false.
        for (std::size_t n = 0; n < moved.count(); ++n)
            worst = std::max(worst, std::fabs(moved.samples[n] - base.samples[n]));
    }
    return worst;
}

// ---- real scans --------------------------------------------------------------

// Saved as the file holds them: rounded and held within the 16-bit range.
void asSaved(HeightMap& map)
{
    // NaN has to be caught first, because clamp and round would pass it on. Clamping comes before
    // rounding: 40000.2 becomes 32767 and -3.6 becomes -4.
    for (double& v : map.samples)
        v = std::isnan(v) ? 0.0 : std::round(std::clamp(v, -32768.0, 32767.0));
}

struct RealRow {
    std::string scan, method;
    // Before and after are row-profile powers, and profile is after over before. The remaining
    // three are filled by the quality measures and by instability. The last one stays NaN for
    // methods other than destripe, or when the stability test is switched off.
    double before, after, gain, background, profile, unstable = nan();
    Report report;
};

// Runs the methods on the numbered scans, one after the other on this thread. With no truth to
// compare with, every figure is relative to the source scan, so it shows what a method added or
// took away and not how close it came to the real surface.
std::vector<RealRow> runReal(const Settings& s, const std::vector<Method>& ms)
{
    std::vector<RealRow> rows;
    for (int k = 1; k <= REAL_SCANS; ++k) {
        const std::string name = realScanName(k);
        const HeightMap source = readScanHeights(s.samples + "/" + name);
        if (source.empty())
            continue;
        const double before = quality::rowBandingPower(source, 2);
        for (const Method& m : ms) {
            HeightMap cleaned = source;
            RealRow r;
            r.scan = name;
            r.method = m.name;
            r.report = m.run(cleaned);
            // Must come after the cleaning and before the measures. Rounding and clipping are part
            // of what a user gets in the saved file, so their effect belongs in the banding and
            // background figures.
            asSaved(cleaned);
            r.before = before;
            r.after = quality::rowBandingPower(cleaned, 2);
            r.gain = quality::bandingGain(source, cleaned);
            r.background = quality::backgroundGain(source, cleaned);
            r.profile = r.after / before;
            // Costs one cleaning of the source plus one for each of the five patterns, so it is
            // done only for the method whose stability is reported.
            if (s.stability && std::string(m.name) == "destripe")
                r.unstable = instability(source);
            if (s.verbose) {
                const std::vector<double> a = cleaning::rowProfilePower(source), b = cleaning::rowProfilePower(cleaned);
                std::fprintf(stderr, "%s %-20s", name.c_str(), m.name);
                // Each step sums one octave of the row profile's power, before and after: entries
                // 2 to 3, then 4 to 7, then 8 to 15, with the last octave cut off at the end of
                // the profile. Entries 0 and 1 are left out, as in the figures of the tables.
                for (std::size_t low = 2; low < a.size(); low *= 2) {
                    double sa = 0, sb = 0;
                    for (std::size_t f = low; f < std::min(a.size(), 2 * low); ++f) {
                        sa += a[f];
                        sb += b[f];
                    }
                    std::fprintf(stderr, " %9.3g>%-9.3g", sa, sb);
                }
                std::fprintf(stderr, "  %s\n", removedText(r.report).c_str());
            }
            rows.push_back(r);
        }
    }
    return rows;
}

// ---- time --------------------------------------------------------------------

struct Timing {
    // Side of the square scene in samples. The two times are medians in milliseconds.
    int size;
    double destripe, autoMs;
};

// Destripe and Ostrel's Auto on the same scene, alternating rounds, medians.
std::vector<Timing> runTiming()
{
    std::vector<Timing> out;
    for (int size : {512, 2048}) {
        SceneSpec spec;
        spec.surface = SceneSurface::Grains5;
        spec.artefacts = ArtefactAll;
        spec.width = spec.height = size;
        // One scene is made per size and shared by both methods, so the ratio compares like with
        // like. The spec's seed keeps its default value.
        const SynthScene made = makeScene(spec);
        const HeightMap scan = sceneMap(made.scan, size, size);
        std::vector<double> ours, theirs;
        // Fewer rounds at 2048, where each one takes longer. Both counts are odd, so the middle
        // element after sorting is the true median: the fifth of 9 or the third of 5.
        const int rounds = size <= 512 ? 9 : 5;
        for (int round = 0; round < rounds; ++round)
            for (cleaning::Method method : {cleaning::Method::Destripe, cleaning::Method::Auto}) {
                HeightMap map = scan;
                cleaning::Settings settings;
                settings.method = method;
                const auto start = std::chrono::steady_clock::now();
                cleaning::clean(map, settings);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                (method == cleaning::Method::Destripe ? ours : theirs).push_back(ms);
            }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        out.push_back({size, ours[ours.size() / 2], theirs[theirs.size() / 2]});
    }
    return out;
}

// ---- tables ------------------------------------------------------------------

std::string fmt(double v, int decimals = 3)
{
    // Catches the two values that have no useful decimal form: NaN, meaning not measured, becomes
    // a dash, and infinity becomes "inf" whatever its sign.
    if (std::isnan(v))
        return "-";
    if (std::isinf(v))
        return "inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

struct Stat {
    // The values added are fractions, absolute errors or times, none of them negative, so the
    // first one always replaces the -1. Where nothing was added, worst stays at -1 and mean()
    // gives NaN, which prints as a dash.
    double sum = 0, worst = -1;
    int n = 0;
    void add(double v)
    {
        if (std::isnan(v))
            return;
        sum += v;
        worst = std::max(worst, v);
        ++n;
    }
    double mean() const { return n ? sum / n : nan(); }
};

// Noise alone has no rows, drift or hum to take out, so the 0.5x target makes no sense there. Such
// scenes are held to "do no harm" instead. Both generators have their own name for it, and a new
// noise-only class must be added here.
bool structured(const std::string& artefact) { return artefact != "noise" && artefact != "i-noise"; }

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The tables and targets of one set of seeds.
std::string reportSet(const std::string& set, const std::vector<Method>& ms, const std::vector<Row>& all)
{
    // Pointers into the caller's vector spare copying the reports. They hold only as long as that
    // vector is not resized, which is the case here because it is passed as const.
    std::vector<const Row*> rows;
    for (const Row& r : all)
        if (r.set == set)
            rows.push_back(&r);
    std::ostringstream md;
    if (rows.empty())
        return "";
    std::vector<std::string> artefacts, surfaces, sizes;
    // Adds a name only if it is not yet in the list, which keeps the order in which the scenes
    // were made. The tables by artefact follow that order, while the maps are sorted by text.
    auto note = [](std::vector<std::string>& list, const std::string& v) {
        if (std::find(list.begin(), list.end(), v) == list.end())
            list.push_back(v);
    };
    // Each map goes from a row key to the method name and its statistics. They are read with
    // operator[] as well, which creates an empty Stat for a missing pair. Such a cell then prints
    // as "not measured", and no lookup can fail.
    std::map<std::string, std::map<std::string, Stat>> byClass, byGroup, grain, step, lattice, banding, time;
    for (const Row* r : rows) {
        note(artefacts, r->artefact);
        note(surfaces, r->surface);
        note(sizes, sizeText(r->width, r->height));
        byClass[r->artefact][r->method].add(r->residual);
        // The finest grouping, pooling only the seeds. The key doubles as the label in the list of
        // missed groups, and the artefact is cut from its front again further down.
        byGroup[r->artefact + " / " + r->surface + " / " + sizeText(r->width, r->height)][r->method].add(r->residual);
        // Ratios become distances from 1, so a height lost and a height gained count alike: 0.97
        // and 1.03 both give 0.03. NaN stays NaN through the subtraction and is then skipped.
        grain[r->artefact][r->method].add(std::fabs(r->grain - 1.0));
        step[r->artefact][r->method].add(std::fabs(r->step - 1.0));
        lattice[r->artefact][r->method].add(std::fabs(r->lattice - 1.0));
        banding[r->artefact][r->method].add(r->banding);
        time[sizeText(r->width, r->height)][r->method].add(r->ms);
    }
    md << "## Scenes, " << set << " seeds\n\n"
       << rows.size() / std::max<std::size_t>(1, ms.size()) << " scenes: " << surfaces.size() << " surfaces x "
       << artefacts.size() << " artefact sets (the project's generator, and i-* made as instruments make them) x sizes";
    for (const std::string& z : sizes)
        md << " " << z;
    md << ".\n\n";
    // Writes the heading and the separator line, with one column per method after the first. The
    // body rows have to loop over the same list in the same order, or the figures end up under the
    // wrong names.
    auto header = [&](const std::string& first) {
        md << "| " << first << " |";
        for (const Method& m : ms)
            md << " " << m.name << " |";
        md << "\n|---|";
        for (std::size_t k = 0; k < ms.size(); ++k)
            md << "---|";
        md << "\n";
    };
    md << "### Residual fraction by artefact class (mean over scenes; worst in brackets)\n\n"
          "RMS(cleaned - truth) / RMS(scan - truth), planes removed: 1 nothing gained, above 1 harm.\n\n";
    header("artefacts");
    for (const std::string& a : artefacts) {
        md << "| " << a << " |";
        for (const Method& m : ms)
            md << " " << fmt(byClass[a][m.name].mean()) << " (" << fmt(byClass[a][m.name].worst, 2) << ") |";
        md << "\n";
    }
    md << "\n### Feature heights: worst |measured / true - 1| (grains and particles; terrace steps; lattice)\n\n";
    header("artefacts");
    for (const std::string& a : artefacts) {
        md << "| " << a << " |";
        for (const Method& m : ms)
            md << " " << fmt(grain[a][m.name].worst) << "; " << fmt(step[a][m.name].worst) << "; "
               << fmt(lattice[a][m.name].worst) << " |";
        md << "\n";
    }
    md << "\n### Horizontal banding left: row-profile power of (cleaned - truth) over that of (scan - truth), mean\n\n";
    header("artefacts");
    for (const std::string& a : artefacts) {
        md << "| " << a << " |";
        for (const Method& m : ms)
            md << " " << fmt(banding[a][m.name].mean()) << " |";
        md << "\n";
    }
    md << "\n### Time per scene, ms (mean, scenes run in parallel; for scale only)\n\n";
    header("size");
    // The rows come in text order and not in order of size, so "1024x1024" stands before
    // "256x256".
    for (auto& entry : time) {
        md << "| " << entry.first << " |";
        for (const Method& m : ms)
            md << " " << fmt(entry.second[m.name].mean(), 1) << " |";
        md << "\n";
    }
    // Targets, group by group: class x surface x size.
    md << "\n### Targets (destripe), " << set << " seeds\n\n";
    int groups = 0, met = 0, exact = 0;
    double worstExact = 0;
    std::vector<std::pair<double, std::string>> missed;
    for (auto& entry : byGroup) {
        // Takes the text before the first blank, which is the artefact as long as its name
        // contains no blank itself.
        const std::string artefact = entry.first.substr(0, entry.first.find(' '));
        if (!structured(artefact))
            continue;
        // Lowest mean residual among the reference methods for this very group, so the reference
        // may be a different method from group to group. The start value is larger than any
        // residual to be expected.
        double best = 1e300;
        for (const Method& m : ms)
            if (m.reference)
                best = std::min(best, entry.second[m.name].mean());
        const double ours = entry.second["destripe"].mean();
        if (best < 1e-6) {
            // A reference removes this artefact exactly (offsets alone on a flat
            // surface): a ratio says nothing there.
            ++exact;
            worstExact = std::max(worstExact, ours);
            continue;
        }
        // A ratio of 0.5 means destripe leaves half of what the best row correction leaves. With
        // 0.12 against 0.30 it is 0.4 and the group is met; with 0.20 it is 0.67 and the group
        // goes on the list of misses.
        const double ratio = ours / best;
        ++groups;
        if (ratio <= 0.5)
            ++met;
        else
            missed.push_back({ratio, entry.first});
    }
    // Sorting the reversed range puts the largest ratio first, so the eight printed below are the
    // worst ones.
    std::sort(missed.rbegin(), missed.rend());
    md << "- residual at most 0.5x the best reference's, by artefact class x surface x size: " << met << " of "
       << groups << " groups met";
    if (!missed.empty()) {
        md << "; worst ratios:";
        for (std::size_t k = 0; k < std::min<std::size_t>(8, missed.size()); ++k)
            md << (k ? "," : "") << " " << missed[k].second << " " << fmt(missed[k].first, 2);
    }
    md << "\n";
    if (exact > 0)
        md << "- " << exact << " further groups where a reference leaves less than 1e-6 of the artefact: destripe "
           << "leaves at most " << fmt(worstExact, 4) << "\n";
    // The same comparison again, but with all surfaces and sizes of a class pooled. A class can be
    // met here while single groups in it are missed, since good groups make up for bad ones in the
    // mean.
    for (const std::string& a : artefacts) {
        if (!structured(a))
            continue;
        double best = 1e300;
        std::string bestName;
        for (const Method& m : ms)
            if (m.reference && byClass[a][m.name].mean() < best) {
                best = byClass[a][m.name].mean();
                bestName = m.name;
            }
        const double ours = byClass[a]["destripe"].mean();
        md << "  - " << a << " (mean over the class): destripe " << fmt(ours) << " vs " << bestName << " "
           << fmt(best) << ", ratio " << fmt(ours / best, 2) << (ours <= 0.5 * best ? " (met)" : " (missed)")
           << "\n";
    }
    // Keeps the largest value together with the scene it came from, so that the report can name
    // the case to look at. Since it starts at 0 and needs a strictly larger value, a tie keeps the
    // earlier scene.
    struct Worst {
        double value = 0;
        std::string scene;
        void note(double v, const std::string& name)
        {
            if (!std::isnan(v) && v > value) {
                value = v;
                scene = name;
            }
        }
    } noise, grains, steps, lattices;
    for (const Row* r : rows) {
        if (r->method != "destripe")
            continue;
        // The residual counts only on noise scenes here, while the feature heights are checked on
        // every scene, noise included.
        if (!structured(r->artefact))
            noise.note(r->residual, r->scene);
        grains.note(std::fabs(r->grain - 1), r->scene);
        steps.note(std::fabs(r->step - 1), r->scene);
        lattices.note(std::fabs(r->lattice - 1), r->scene);
    }
    // The 0.001 of slack allows for a method that changes next to nothing: 1.0008 is met, 1.002 is
    // missed.
    md << "- at most 1 (to 0.1 %) on noise alone: worst " << fmt(noise.value) << " (" << noise.scene << ")"
       << (noise.value <= 1.001 ? " (met)" : " (missed)") << "\n";
    // The value is a fraction and is printed as a percentage, so 0.0134 appears as 1.34 %. The
    // comparison uses the unrounded fraction.
    const auto within = [&md](const char* what, const Worst& worst) {
        md << "- " << what << " within 2 %: worst " << fmt(100 * worst.value, 2) << " % (" << worst.scene << ")"
           << (worst.value <= 0.02 ? " (met)" : " (missed)") << "\n";
    };
    within("grain and particle heights", grains);
    within("step heights", steps);
    within("lattice feature heights (the amplitude of its waves)", lattices);
    md << "\n";
    return md.str();
}

// Puts the whole text together in a fixed order: tuning seeds, validation seeds, real scans,
// stability, time. A part without data is left out completely, which is how the --no-... options
// and missing scans take effect.
std::string report(const Settings& s, const std::vector<Method>& ms, const std::vector<Row>& rows,
                   const std::vector<RealRow>& real, const std::vector<std::pair<std::string, double>>& unstable,
                   const std::vector<Timing>& timing)
{
    std::ostringstream md;
    md << reportSet("tuning", ms, rows) << reportSet("validation", ms, rows);
    if (!real.empty()) {
        // Indexes the rows by scan and method for the tables, with pointers into the caller's
        // vector. A pair that was not run yields a null pointer through operator[], so each use
        // tests for null first.
        std::map<std::string, std::map<std::string, const RealRow*>> byScan;
        for (const RealRow& r : real)
            byScan[r.scan][r.method] = &r;
        // The pointer to member selects the figure to print, so the three tables share this code
        // and differ only in title and field.
        auto table = [&](const char* title, double RealRow::*field) {
            md << "### Real scans: " << title << "\n\n| scan |";
            for (const Method& m : ms)
                md << " " << m.name << " |";
            md << "\n|---|";
            for (std::size_t k = 0; k < ms.size(); ++k)
                md << "---|";
            md << "\n";
            for (auto& entry : byScan) {
                md << "| " << entry.first << " |";
                for (const Method& m : ms) {
                    const RealRow* r = entry.second[m.name];
                    md << " " << (r ? fmt(r->*field, 3) : "-") << " |";
                }
                md << "\n";
            }
            md << "\n";
        };
        md << "## Real scans, measured on the heights as saved\n\n";
        table("banding gain (largest octave ratio of row-profile power, cleaned / source, from 2 cycles up; above 1 = "
              "new banding)",
              &RealRow::gain);
        table("background gain (spread of 32 x 32 block means after a plane, cleaned / source; above 1 = new "
              "background)",
              &RealRow::background);
        table("row-profile power from 2 cycles up, cleaned / source", &RealRow::profile);
        md << "What destripe removed:\n\n| scan | removed |\n|---|---|\n";
        for (auto& entry : byScan) {
            const RealRow* r = entry.second["destripe"];
            if (r)
                md << "| " << entry.first << " | " << removedText(r->report) << " |\n";
        }
        // Both start at 0 and are compared with >, so NaN gains are passed over. The two maxima
        // are tracked separately, because the scan with the worst banding need not be the one with
        // the worst background.
        double worstGain = 0, worstBackground = 0;
        std::string gainScan, backgroundScan;
        for (const RealRow& r : real)
            if (r.method == "destripe") {
                if (r.gain > worstGain) {
                    worstGain = r.gain;
                    gainScan = r.scan;
                }
                if (r.background > worstBackground) {
                    worstBackground = r.background;
                    backgroundScan = r.scan;
                }
            }
        md << "\n### Targets (destripe), real scans\n\n";
        // A gain of 1 means nothing was added, and the 0.001 on top is a tolerance. The banding
        // gain is that of the worst octave, so new banding in one range of frequencies cannot hide
        // behind a reduction in another.
        md << "- no new banding: worst gain " << fmt(worstGain, 4) << " (" << gainScan << ")"
           << (worstGain <= 1.001 ? " (met)" : " (missed)") << "\n";
        md << "- no new background: worst gain " << fmt(worstBackground, 4) << " (" << backgroundScan << ")"
           << (worstBackground <= 1.001 ? " (met)" : " (missed)") << "\n";
        // These two scans must not only stay free of new banding but also lose at least half of
        // their row-profile power. A scan that was not read, or a run without destripe, gives null
        // and no line.
        for (const char* scan : {"scan-05.000", "scan-07.000"}) {
            const RealRow* r = byScan[scan]["destripe"];
            if (r)
                md << "- " << scan << " row-profile power at most half the source's: " << fmt(r->profile, 3)
                   << (r->profile <= 0.5 ? " (met)" : " (missed)") << "\n";
        }
    }
    if (!unstable.empty()) {
        md << "\n### Stability (destripe): largest change of a cleaned height, counts, when every input height "
              "moves by at most 0.01 (all up, all down, checkerboard of either sign, random; the worst)\n\n| scan or scene | change |\n|---|---|\n";
        double worst = 0;
        // The rows hold one entry per real scan and, from main, a single entry for the worst of
        // the generated scenes. The limit of 2 counts applies to the largest of them all.
        for (const auto& u : unstable) {
            md << "| " << u.first << " | " << fmt(u.second, 4) << " |\n";
            worst = std::max(worst, u.second);
        }
        md << "\n- at most 2 counts: worst " << fmt(worst, 3) << (worst <= 2 ? " (met)" : " (missed)") << "\n";
    }
    if (!timing.empty()) {
        md << "\n### Time, one core: destripe against Ostrel's Auto on the same scene (alternating rounds, medians)\n\n"
              "| size | destripe ms | Auto ms | ratio |\n|---|---|---|---|\n";
        // The target here is a factor, not a time: destripe may take up to twice as long as Auto.
        // With 30 ms against 20 ms the ratio is 1.50 and the target is met.
        for (const Timing& t : timing)
            md << "| " << t.size << "x" << t.size << " | " << fmt(t.destripe, 1) << " | " << fmt(t.autoMs, 1) << " | "
               << fmt(t.destripe / t.autoMs, 2) << (t.destripe <= 2 * t.autoMs ? " (met)" : " (missed, target 2)")
               << " |\n";
    }
    (void)s;
    return md.str();
}

// Writes the generated scenes and the real scans into one table, so both kinds of row need the
// same 18 columns, with "-" where a figure does not apply. A new column has to be added to the
// header and to both loops.
void writeCsv(const std::string& path, const std::vector<Row>& rows, const std::vector<RealRow>& real)
{
    std::ofstream out(path);
    out << "scene,set,surface,artefacts,width,height,seed,method,residual_fraction,grain_ratio,step_ratio,lattice_ratio,"
           "banding_fraction,ms,rows_aligned,hum_lines,scars_repaired,background_gain\n";
    for (const Row& r : rows)
        out << r.scene << ',' << r.set << ',' << r.surface << ',' << r.artefact << ',' << r.width << ',' << r.height
            << ',' << r.seed << ',' << r.method << ',' << fmt(r.residual, 5) << ',' << fmt(r.grain, 5) << ','
            << fmt(r.step, 5) << ',' << fmt(r.lattice, 5) << ',' << fmt(r.banding, 5) << ',' << fmt(r.ms, 2) << ','
            << number(r.report, "rows_aligned") << ',' << numbers(r.report, "hum_frequencies").size() << ','
            << number(r.report, "scars_repaired") << ",-\n";
    // For a real scan the banding_fraction column holds the banding gain, the worst octave ratio
    // against the source, and not a share of error left. The two kinds of row should not be
    // averaged together; "real" in the set column tells them apart.
    for (const RealRow& r : real)
        out << r.scan << ",real,real,-,-,-,-," << r.method << ",-,-,-,-," << fmt(r.gain, 5) << ",-,"
            << number(r.report, "rows_aligned") << ',' << numbers(r.report, "hum_frequencies").size() << ','
            << number(r.report, "scars_repaired") << ',' << fmt(r.background, 5) << '\n';
    // A failure is only reported on stderr. The exit status stays 0, as the tables have already
    // gone to stdout by then.
    if (!out)
        std::fprintf(stderr, "quality_bench: cannot write %s\n", path.c_str());
}

int usage()
{
    std::fprintf(stderr,
                 "usage: quality_bench [--sizes WxH,N,...] [--seeds N] [--validation-seeds N] [--samples DIR]\n"
                 "                     [--no-real] [--no-stability] [--no-timing] [--csv FILE] [--markdown FILE]\n"
                 "                     [--only METHOD] [--verbose]\n"
                 "  tuning seeds 1..N, validation seeds 101..; --only: methods whose names the text holds\n");
    // Returned by main as the exit status, which separates a wrong command line from a finished
    // run.
    return 2;
}

// Reads a list such as "256,384x320" into 256 x 256 and 384 x 320. The defaults are cleared first,
// so on false the list may be empty or half filled, and the caller must stop, as main does.
bool parseSizes(const std::string& text, std::vector<Size>* sizes)
{
    sizes->clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        int w = 0, h = 0;
        char x = 0;
        std::stringstream one(item);
        one >> w;
        // Reading the width stops at the x, which is then taken as the separator. With nothing
        // after the number the size is square. In "256x" the height cannot be read and ends up as
        // 0, which the range check below refuses.
        if (one >> x && (x == 'x' || x == 'X'))
            one >> h;
        else
            h = w;
        if (w < 8 || h < 8 || w > 4096 || h > 4096)
            return false;
        sizes->push_back({w, h});
    }
    return !sizes->empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Settings s;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        // An option that takes a value is recognised only when another argument follows. As the
        // last argument it matches no branch and ends in the usage text.
        const bool more = k + 1 < argc;
        if (a == "--sizes" && more) {
            if (!parseSizes(argv[++k], &s.sizes))
                return usage();
        } else if (a == "--seeds" && more) {
            s.seeds = std::atoi(argv[++k]);
            if (s.seeds < 0 || s.seeds > 100)
                return usage();
        } else if (a == "--validation-seeds" && more) {
            s.validationSeeds = std::atoi(argv[++k]);
            if (s.validationSeeds < 0 || s.validationSeeds > 100)
                return usage();
        } else if (a == "--samples" && more) {
            s.samples = argv[++k];
        } else if (a == "--no-real") {
            s.real = false;
        } else if (a == "--no-stability") {
            s.stability = false;
        } else if (a == "--no-timing") {
            s.timing = false;
        } else if (a == "--csv" && more) {
            s.csv = argv[++k];
        } else if (a == "--markdown" && more) {
            s.markdown = argv[++k];
        } else if (a == "--verbose") {
            s.verbose = true;
        } else if (a == "--only" && more) {
            s.only = argv[++k];
        } else {
            return usage();
        }
    }
    ostrel::setTraceTarget(ostrel::NO_TRACE);  // Ostrel's progress lines are not wanted here
    std::vector<Method> ms = methods();
    if (!s.only.empty())
        ms.erase(std::remove_if(ms.begin(), ms.end(),
                                [&](const Method& m) { return s.only.find(m.name) == std::string::npos; }),
                 ms.end());
    // Must stay unchanged from here on: runScenes reads it from several threads, and the stability
    // test below keeps pointers to its scenes.
    const std::vector<Scene> all = scenes(s);
    std::fprintf(stderr, "quality_bench: %zu scenes x %zu methods\n", all.size(), ms.size());
    const std::vector<Row> rows = runScenes(all, s, ms);
    const std::vector<RealRow> real = s.real ? runReal(s, ms) : std::vector<RealRow>{};
    std::vector<std::pair<std::string, double>> unstable;
    if (s.stability) {
        // The values were already computed in runReal and are only collected here, so with
        // --no-real, or without destripe in the list, the real scans add nothing.
        for (const RealRow& r : real)
            if (r.method == "destripe")
                unstable.push_back({r.scan, r.unstable});
        std::vector<const Scene*> picked;
        for (const Scene& scene : all)
            if (scene.seed == 1 && scene.width == 256 && scene.height == 256)
                picked.push_back(&scene);
        // One slot per scene, so the threads never write to the same element. The worst is
        // searched afterwards on one thread, which makes the scene that is named independent of
        // the scheduling.
        std::vector<double> change(picked.size());
#pragma omp parallel for schedule(dynamic)
        for (std::size_t k = 0; k < picked.size(); ++k)
            change[k] = instability(picked[k]->scan);
        double worst = 0;
        std::string worstName;
        for (std::size_t k = 0; k < picked.size(); ++k)
            if (change[k] >= worst) {
                worst = change[k];
                worstName = picked[k]->name;
            }
        if (!picked.empty())
            unstable.push_back({"worst of the " + std::to_string(picked.size()) + " scenes of seed 1 at 256: " +
                                    worstName,
                                worst});
    }
    // Runs after the parallel loops have ended, so that the benchmark's own scene threads do not
    // compete with the methods being timed. It always compares destripe with Auto, whatever --only
    // selected.
    const std::vector<Timing> timing = s.timing ? runTiming() : std::vector<Timing>{};
    const std::string text = report(s, ms, rows, real, unstable, timing);
    // Printed before the files are written, so the results are not lost when a path cannot be
    // opened. The title line goes only into the Markdown file.
    std::fputs(text.c_str(), stdout);
    writeCsv(s.csv, rows, real);
    std::ofstream md(s.markdown);
    md << "# Cleaning quality\n\n" << text;
    if (!md)
        std::fprintf(stderr, "quality_bench: cannot write %s\n", s.markdown.c_str());
    return 0;
}
