// Vanmoro's single-precision transform against FFTW (double "fftw" and single
// "fftwf", FFTW_MEASURE plans, execute time only) for N = 2^18 .. 2^22, and
// the whole "Correction" chain (threshold from the histogram, forward
// transform, noise band, inverse transform, real difference) on striped
// images of 512 x 512 and 2048 x 2048. After the runs, one summary line per
// size gives the ratios to FFTW.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vanmoro/signal/Treatments.h"
#include "vanmoro/signal/FilterOptions.h"
#include "vanmoro/signal/Signal1D.h"

using namespace vanmoro;

namespace {

constexpr int MIN_BITS = 18;
constexpr int MAX_BITS = 22;

// A height image with a slope, scan-line stripes and a little noise.
std::vector<float> stripedHeights(unsigned width, unsigned height)
{
    std::vector<float> heights(static_cast<std::size_t>(width) * height);
    unsigned state = 12345u;
    for (unsigned i = 0; i < height; ++i) {
        for (unsigned j = 0; j < width; ++j) {
            state = state * 1664525u + 1013904223u;
            const double noise = static_cast<double>(state >> 20) / 4096.0 - 0.5;
            const double v = 3.0 * j - 2.0 * i + 600.0 * std::sin(0.7 * i) + 40.0 * noise;
            heights[static_cast<std::size_t>(i) * width + j] = static_cast<float>(std::round(v));
        }
    }
    return heights;
}

void fillInput(ComplexF* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        x[i] = ComplexF(static_cast<float>((i * 37u) % 1001u) - 500.0f, 0.0f);
}

template <char DIRECTION>
void BM_VanmoroTransform(benchmark::State& state)
{
    const unsigned n = 1u << state.range(0);
    Signal1D s(n);
    for (auto _ : state) {
        state.PauseTiming();
        fillInput(s.data(), n);
        state.ResumeTiming();
        s.transform(DIRECTION);
        benchmark::DoNotOptimize(s.data());
    }
}

// FFTW's two precisions behind one face.
struct FftwDouble {
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static Complex* alloc(unsigned n) { return static_cast<Complex*>(fftw_malloc(sizeof(Complex) * n)); }
    static Plan plan(unsigned n, Complex* x)
    {
        return fftw_plan_dft_1d(static_cast<int>(n), x, x, FFTW_BACKWARD, FFTW_MEASURE);
    }
    static void execute(Plan p) { fftw_execute(p); }
    static void release(Plan p, Complex* x)
    {
        fftw_destroy_plan(p);
        fftw_free(x);
    }
};

struct FftwSingle {
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static Complex* alloc(unsigned n) { return static_cast<Complex*>(fftwf_malloc(sizeof(Complex) * n)); }
    static Plan plan(unsigned n, Complex* x)
    {
        return fftwf_plan_dft_1d(static_cast<int>(n), x, x, FFTW_BACKWARD, FFTW_MEASURE);
    }
    static void execute(Plan p) { fftwf_execute(p); }
    static void release(Plan p, Complex* x)
    {
        fftwf_destroy_plan(p);
        fftwf_free(x);
    }
};

// FFTW's backward direction has the same positive exponent as Vanmoro's
// forward transform. Only the execution of a FFTW_MEASURE plan is timed.
template <class FFTW>
void BM_Fftw(benchmark::State& state)
{
    const unsigned n = 1u << state.range(0);
    typename FFTW::Complex* x = FFTW::alloc(n);
    const typename FFTW::Plan plan = FFTW::plan(n, x);
    for (auto _ : state) {
        state.PauseTiming();
        for (unsigned i = 0; i < n; ++i) {
            x[i][0] = static_cast<float>((i * 37u) % 1001u) - 500.0f;
            x[i][1] = 0.0f;
        }
        state.ResumeTiming();
        FFTW::execute(plan);
        benchmark::DoNotOptimize(x);
    }
    FFTW::release(plan, x);
}

void BM_VanmoroCorrection(benchmark::State& state)
{
    const auto side = static_cast<unsigned>(state.range(0));
    Signal1D left, right;
    const std::vector<float> heights = stripedHeights(side, side);
    left.loadHeights(heights.data(), side, side);
    FilterOptions options;
    options.tolerance = 0.125f;
    for (auto _ : state) {
        correction(left, right, options);
        benchmark::DoNotOptimize(right.data());
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->DenseRange(MIN_BITS, MAX_BITS)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_TEMPLATE(BM_VanmoroTransform, 1)->Name("BM_VanmoroFft")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_VanmoroTransform, -1)->Name("BM_VanmoroFftInverse")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Fftw, FftwDouble)->Name("BM_Fftw")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Fftw, FftwSingle)->Name("BM_Fftwf")->Apply(sizes);
BENCHMARK(BM_VanmoroCorrection)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console output as usual, and the times kept by name for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            std::string name = run.benchmark_name();
            const std::size_t aggregate = name.find("_median");
            if (aggregate != std::string::npos)
                name.erase(aggregate);
            milliseconds[name] = run.GetAdjustedRealTime();
        }
    }

    double time(const std::string& name) const
    {
        const auto found = milliseconds.find(name);
        return found == milliseconds.end() ? 0.0 : found->second;
    }
};

std::string sized(const char* name, long arg)
{
    return std::string(name) + "/" + std::to_string(arg) + "/real_time";
}

void printSummary(const SummaryReporter& reporter)
{
    std::printf("\nRatios (real time, %s):\n", "median when repetitions are asked for");
    for (int bits = MIN_BITS; bits <= MAX_BITS; ++bits) {
        const double ours = reporter.time(sized("BM_VanmoroFft", bits));
        const double inverse = reporter.time(sized("BM_VanmoroFftInverse", bits));
        const double fftw = reporter.time(sized("BM_Fftw", bits));
        const double fftwf = reporter.time(sized("BM_Fftwf", bits));
        if (ours > 0 && fftw > 0 && fftwf > 0)
            std::printf("ratio N=2^%d: forward/fftw %.2f (target <= 1.5), forward/fftwf %.2f, inverse/fftw %.2f\n",
                        bits, ours / fftw, ours / fftwf, inverse / fftw);
    }
    for (long side : {512L, 2048L}) {
        const int bits = side == 512 ? 18 : 22;
        const double chain = reporter.time(sized("BM_VanmoroCorrection", side));
        const double fftw = reporter.time(sized("BM_Fftw", bits));
        const double ours = reporter.time(sized("BM_VanmoroFft", bits));
        if (chain > 0 && fftw > 0 && ours > 0)
            std::printf("ratio correction %ldx%ld: chain/fftw %.2f, chain/forward %.2f (%.2f ms)\n", side, side,
                        chain / fftw, chain / ours, chain);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
