// Cleaning quality on scenes with known truth: every method on every scene,
// the residual against the truth, feature heights and horizontal banding; on
// the real scans, the banding each method adds. Prints the tables and writes
// them as CSV (one line per scene and method) and Markdown.
//
//   quality_bench [--sizes 256,512] [--seeds 2] [--full] [--samples DIR]
//                 [--no-real] [--csv FILE] [--markdown FILE] [--only METHOD] [--verbose]
//
// --full: seeds 1..5 and a 384 x 320 size beside 256 and 512 (Ostrel's and
// Vanmoro's transforms leave sizes that are not a power of two untouched).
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

#include "cleaning/Cleaners.h"
#include "cleaning/RowProfile.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/Trace.h"
#include "quality/QualityMetrics.h"
#include "tools/SynthScene.h"

using cleaning::HeightMap;
using cleaning::Report;

namespace {

struct Size {
    int width, height;
};

struct Settings {
    std::vector<Size> sizes{{256, 256}, {512, 512}};
    int seeds = 2;
    bool real = true;
    std::string samples = AFM_SAMPLES_DIR;
    std::string csv = "quality.csv";
    std::string markdown = "quality.md";
    std::string only;
    bool verbose = false;  // a line per scene of what destripe removed, octaves of the real scans
};

// ---- the methods -------------------------------------------------------------

// A method as the benchmark runs it: a row of the cleaner table (with the
// table's default settings, Vanmoro's filter options as a first "Ok" stores
// them), or no cleaning at all.
struct Method {
    const char* name;
    bool reference;  // one of the field's row corrections
    const cleaning::Cleaner* cleaner;  // null: no cleaning

    Report run(HeightMap& map) const
    {
        if (cleaner == nullptr)
            return Report{};
        cleaning::Settings settings;
        settings.method = cleaner->method;
        return cleaning::clean(map, settings);
    }
};

std::vector<Method> methods()
{
    using cleaning::cleanerFor;
    using M = cleaning::Method;
    std::vector<Method> list{{"none", false, nullptr}};
    for (M m : {M::Auto, M::Correction, M::MedianRows, M::MedianDifferences, M::LineRows, M::Destripe}) {
        const bool reference = m == M::MedianRows || m == M::MedianDifferences || m == M::LineRows;
        list.push_back({cleanerFor(m).name, reference, &cleanerFor(m)});
    }
    return list;
}

// ---- scenes ------------------------------------------------------------------

HeightMap toMap(const std::vector<std::int16_t>& samples, int width, int height)
{
    HeightMap map(width, height);
    std::copy(samples.begin(), samples.end(), map.samples.begin());
    return map;
}

HeightMap difference(const HeightMap& a, const HeightMap& b)
{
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
    const cleaning::ReportNumber* n = r.find(name);
    const std::vector<double>* v = n ? std::get_if<std::vector<double>>(&n->value) : nullptr;
    return v ? *v : std::vector<double>{};
}

// What destripe removed, in a few words.
std::string removedText(const Report& r)
{
    std::ostringstream out;
    if (r.find("scars_repaired") == nullptr)
        return "";
    out << number(r, "rows_aligned") << " rows";
    if (number(r, "drift_only") != 0)
        out << " (drift, degree " << number(r, "drift_degree") << ")";
    if (number(r, "row_stage_skipped") != 0)
        out << " (row stage skipped)";
    const std::vector<double> hum = numbers(r, "hum_frequencies");
    out << ", " << hum.size() << " hum lines";
    for (std::size_t k = 0; k < hum.size(); ++k)
        out << (k ? "/" : " [") << fmtG(hum[k]) << (k + 1 == hum.size() ? "]" : "");
    out << ", " << number(r, "scars_repaired") << " scars";
    return out.str();
}

std::vector<quality::GrainSite> grainSites(const SynthScene& scene)
{
    std::vector<quality::GrainSite> sites;
    for (const SceneGrain& g : scene.grains)
        sites.push_back({g.x, g.y, 1.0 * g.sigma, 2.5 * g.sigma, 3.5 * g.sigma});
    return sites;
}

struct Row {  // one scene, one method
    std::string scene, surface, artefact, method;
    int width, height;
    unsigned seed;
    double residual, grain, step, banding, ms;
    Report report;
};

double nan() { return std::nan(""); }

std::vector<Row> runScenes(const Settings& s, const std::vector<Method>& ms)
{
    std::vector<Row> rows;
    for (const Size& size : s.sizes)
        for (int seed = 1; seed <= s.seeds; ++seed)
            for (SceneSurface surface : allSurfaces())
                for (unsigned artefacts : benchmarkArtefacts()) {
                    SceneSpec spec;
                    spec.surface = surface;
                    spec.artefacts = artefacts;
                    spec.width = size.width;
                    spec.height = size.height;
                    spec.seed = static_cast<std::uint32_t>(seed);
                    const SynthScene scene = makeScene(spec);
                    const HeightMap truth = toMap(scene.truth, size.width, size.height);
                    const HeightMap scan = toMap(scene.scan, size.width, size.height);
                    const auto sites = grainSites(scene);
                    const double truthGrain = sites.empty() ? 0 : quality::medianGrainHeight(truth, sites);
                    const double truthStep =
                        scene.terrace.empty() ? 0 : quality::medianStepHeight(truth, scene.terrace, scene.terraceSide);
                    const double scanBanding = quality::rowBandingPower(difference(scan, truth), 1);
                    for (const Method& m : ms) {
                        HeightMap cleaned = scan;
                        const auto start = std::chrono::steady_clock::now();
                        Report report = m.run(cleaned);
                        const double elapsed =
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                        Row r;
                        r.scene = sceneName(spec);
                        r.surface = surfaceName(surface);
                        r.artefact = artefactName(artefacts);
                        r.method = m.name;
                        r.width = size.width;
                        r.height = size.height;
                        r.seed = spec.seed;
                        r.residual = quality::residualFraction(scan, cleaned, truth);
                        r.grain = sites.empty() || truthGrain == 0
                                      ? nan()
                                      : quality::medianGrainHeight(cleaned, sites) / truthGrain;
                        r.step = scene.terrace.empty() || truthStep == 0
                                     ? nan()
                                     : quality::medianStepHeight(cleaned, scene.terrace, scene.terraceSide) / truthStep;
                        r.banding = scanBanding > 0
                                        ? quality::rowBandingPower(difference(cleaned, truth), 1) / scanBanding
                                        : nan();
                        r.ms = elapsed;
                        r.report = report;
                        if (s.verbose && std::string(r.method) == "destripe")
                            std::fprintf(stderr, "%-36s %.3f  %s\n", r.scene.c_str(), r.residual,
                                         removedText(r.report).c_str());
                        rows.push_back(r);
                    }
                    std::fprintf(stderr, "\r%-40s", sceneName(spec).c_str());
                }
    std::fprintf(stderr, "\r%-40s\r", "");
    return rows;
}

// ---- real scans --------------------------------------------------------------

struct RealRow {
    std::string scan, method;
    double before, after, gain;
    Report report;
};

std::vector<RealRow> runReal(const Settings& s, const std::vector<Method>& ms)
{
    std::vector<RealRow> rows;
    for (int k = 1; k <= 7; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "scan-%02d.000", k);
        const std::string path = s.samples + "/" + name;
        ostrel::ImageAFM image(path.c_str());
        if (image.status() != afm::ReadStatus::Ok || image.getWidth() <= 0 || image.getHeight() <= 0)
            continue;
        HeightMap source(image.getWidth(), image.getHeight());
        for (int i = 0; i < source.height; ++i)
            for (int j = 0; j < source.width; ++j)
                source.at(i, j) = image.getRow(i)[j];
        const double before = quality::rowBandingPower(source, 2);
        for (const Method& m : ms) {
            HeightMap cleaned = source;
            RealRow r;
            r.scan = name;
            r.method = m.name;
            r.report = m.run(cleaned);
            r.before = before;
            r.after = quality::rowBandingPower(cleaned, 2);
            r.gain = quality::bandingGain(source, cleaned);
            if (s.verbose) {
                const std::vector<double> a = cleaning::rowProfilePower(source), b = cleaning::rowProfilePower(cleaned);
                std::fprintf(stderr, "%s %-20s", name, m.name);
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

// ---- tables ------------------------------------------------------------------

std::string fmt(double v, int decimals = 3)
{
    if (std::isnan(v))
        return "-";
    if (std::isinf(v))
        return "inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

struct Stat {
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

bool structured(const std::string& artefact) { return artefact != "noise"; }

std::string report(const Settings& s, const std::vector<Method>& ms, const std::vector<Row>& rows,
                   const std::vector<RealRow>& real)
{
    std::ostringstream md;
    std::vector<std::string> artefacts, surfaces;
    for (unsigned a : benchmarkArtefacts())
        artefacts.push_back(artefactName(a));
    for (SceneSurface f : allSurfaces())
        surfaces.push_back(surfaceName(f));
    std::map<std::string, std::map<std::string, Stat>> byClass, bySurfaceClass, grain, step, banding, time;
    for (const Row& r : rows) {
        byClass[r.artefact][r.method].add(r.residual);
        bySurfaceClass[r.surface + " / " + r.artefact][r.method].add(r.residual);
        grain[r.artefact][r.method].add(std::fabs(r.grain - 1.0));
        step[r.artefact][r.method].add(std::fabs(r.step - 1.0));
        banding[r.artefact][r.method].add(r.banding);
        time[std::to_string(r.width) + "x" + std::to_string(r.height)][r.method].add(r.ms);
    }
    std::string sizes;
    for (const Size& z : s.sizes)
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(z.width) + "x" + std::to_string(z.height);
    md << "Scenes: 5 surfaces x " << artefacts.size() << " artefact sets x sizes " << sizes << " x seeds 1.."
       << s.seeds << " (" << rows.size() / std::max<std::size_t>(1, ms.size()) << " scenes).\n\n";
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
    md << "\n### Residual fraction by surface and artefacts (mean over sizes and seeds)\n\n";
    header("surface / artefacts");
    for (const std::string& f : surfaces)
        for (const std::string& a : artefacts) {
            const std::string key = f + " / " + a;
            md << "| " << key << " |";
            for (const Method& m : ms)
                md << " " << fmt(bySurfaceClass[key][m.name].mean()) << " |";
            md << "\n";
        }
    md << "\n### Feature heights: worst |measured / true - 1| over the scenes (grain scenes; terrace scenes)\n\n";
    header("artefacts");
    for (const std::string& a : artefacts) {
        md << "| " << a << " |";
        for (const Method& m : ms)
            md << " " << fmt(grain[a][m.name].worst) << "; " << fmt(step[a][m.name].worst) << " |";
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
    md << "\n### Time per scene, ms (mean; for scale only, not a speed comparison)\n\n";
    header("size");
    for (auto& entry : time) {
        md << "| " << entry.first << " |";
        for (const Method& m : ms)
            md << " " << fmt(entry.second[m.name].mean(), 1) << " |";
        md << "\n";
    }
    if (!real.empty()) {
        md << "\n### Real scans: banding gain (largest octave ratio of row-profile power, cleaned / source, from 2 "
              "cycles up; above 1 = new banding)\n\n";
        header("scan");
        std::map<std::string, std::map<std::string, const RealRow*>> byScan;
        for (const RealRow& r : real)
            byScan[r.scan][r.method] = &r;
        for (auto& entry : byScan) {
            md << "| " << entry.first << " |";
            for (const Method& m : ms) {
                const RealRow* r = entry.second[m.name];
                md << " " << (r ? fmt(r->gain, 3) : "-") << " |";
            }
            md << "\n";
        }
        md << "\nRow-profile power from 2 cycles up, source -> destripe, and what destripe removed:\n\n"
              "| scan | source | destripe | removed |\n|---|---|---|---|\n";
        for (auto& entry : byScan) {
            const RealRow* r = entry.second["destripe"];
            if (r)
                md << "| " << entry.first << " | " << fmtG(r->before) << " | " << fmtG(r->after) << " | "
                   << removedText(r->report) << " |\n";
        }
    }
    // Targets.
    md << "\n### Targets (destripe)\n\n";
    bool allMet = true;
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
        const bool met = ours <= 0.5 * best;
        allMet = allMet && met;
        md << "- " << a << ": destripe " << fmt(ours) << " vs best reference " << bestName << " " << fmt(best)
           << " -> ratio " << fmt(ours / best, 2) << (met ? " (met, <= 0.5)" : " (MISSED, target <= 0.5)") << "\n";
    }
    double worst = 0, worstGrain = 0, worstStep = 0;
    std::string worstScene, worstGrainScene, worstStepScene;
    for (const Row& r : rows) {
        if (r.method != "destripe")
            continue;
        if (r.residual > worst) {
            worst = r.residual;
            worstScene = r.scene;
        }
        if (!std::isnan(r.grain) && std::fabs(r.grain - 1) > worstGrain) {
            worstGrain = std::fabs(r.grain - 1);
            worstGrainScene = r.scene;
        }
        if (!std::isnan(r.step) && std::fabs(r.step - 1) > worstStep) {
            worstStep = std::fabs(r.step - 1);
            worstStepScene = r.scene;
        }
    }
    md << "- every scene at most 1: worst " << fmt(worst) << " (" << worstScene << ")"
       << (worst <= 1 + 1e-9 ? " (met)" : " (MISSED)") << "\n";
    md << "- grain heights within 2 %: worst " << fmt(100 * worstGrain, 2) << " % (" << worstGrainScene << ")"
       << (worstGrain <= 0.02 ? " (met)" : " (MISSED)") << "\n";
    md << "- step heights within 2 %: worst " << fmt(100 * worstStep, 2) << " % (" << worstStepScene << ")"
       << (worstStep <= 0.02 ? " (met)" : " (MISSED)") << "\n";
    allMet = allMet && worst <= 1 + 1e-9 && worstGrain <= 0.02 && worstStep <= 0.02;
    double worstGain = 0;
    std::string worstGainScan;
    for (const RealRow& r : real)
        if (r.method == "destripe" && r.gain > worstGain) {
            worstGain = r.gain;
            worstGainScan = r.scan;
        }
    if (!real.empty()) {
        md << "- no new banding on the real scans: worst gain " << fmt(worstGain, 4) << " (" << worstGainScan << ")"
           << (worstGain <= 1 + 1e-3 ? " (met, within the 0.1 % the plane fit moves it)" : " (MISSED)") << "\n";
        allMet = allMet && worstGain <= 1 + 1e-3;
    }
    md << "\n"
       << (allMet ? "All targets met.\n" : "Some targets missed (see above).\n");
    return md.str();
}

void writeCsv(const std::string& path, const std::vector<Row>& rows, const std::vector<RealRow>& real)
{
    std::ofstream out(path);
    out << "scene,surface,artefacts,width,height,seed,method,residual_fraction,grain_ratio,step_ratio,"
           "banding_fraction,ms,rows_aligned,hum_lines,scars_repaired\n";
    for (const Row& r : rows)
        out << r.scene << ',' << r.surface << ',' << r.artefact << ',' << r.width << ',' << r.height << ',' << r.seed
            << ',' << r.method << ',' << fmt(r.residual, 5) << ',' << fmt(r.grain, 5) << ',' << fmt(r.step, 5) << ','
            << fmt(r.banding, 5) << ',' << fmt(r.ms, 2) << ','
            << number(r.report, "rows_aligned") << ',' << numbers(r.report, "hum_frequencies").size() << ','
            << number(r.report, "scars_repaired") << '\n';
    for (const RealRow& r : real)
        out << r.scan << ",real,-,-,-,-," << r.method << ",-,-,-," << fmt(r.gain, 5) << ",-,"
            << number(r.report, "rows_aligned") << ',' << numbers(r.report, "hum_frequencies").size() << ','
            << number(r.report, "scars_repaired") << '\n';
    if (!out)
        std::fprintf(stderr, "quality_bench: cannot write %s\n", path.c_str());
}

int usage()
{
    std::fprintf(stderr, "usage: quality_bench [--sizes WxH,N,...] [--seeds N] [--full] [--samples DIR] [--no-real]\n"
                         "                     [--csv FILE] [--markdown FILE] [--only METHOD] [--verbose]\n"
                         "  --full: seeds 1..5, sizes 256, 512 and 384x320; --only: methods whose names the text holds\n");
    return 2;
}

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
        const bool more = k + 1 < argc;
        if (a == "--sizes" && more) {
            if (!parseSizes(argv[++k], &s.sizes))
                return usage();
        } else if (a == "--seeds" && more) {
            s.seeds = std::atoi(argv[++k]);
            if (s.seeds < 1 || s.seeds > 100)
                return usage();
        } else if (a == "--full") {
            s.seeds = 5;
            s.sizes = {{256, 256}, {512, 512}, {384, 320}};
        } else if (a == "--samples" && more) {
            s.samples = argv[++k];
        } else if (a == "--no-real") {
            s.real = false;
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
    const std::vector<Row> rows = runScenes(s, ms);
    const std::vector<RealRow> real = s.real ? runReal(s, ms) : std::vector<RealRow>{};
    const std::string text = report(s, ms, rows, real);
    std::fputs(text.c_str(), stdout);
    writeCsv(s.csv, rows, real);
    std::ofstream md(s.markdown);
    md << "# Cleaning quality\n\n"
       << text;
    if (!md)
        std::fprintf(stderr, "quality_bench: cannot write %s\n", s.markdown.c_str());
    return 0;
}
