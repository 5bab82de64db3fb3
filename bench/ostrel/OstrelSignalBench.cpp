// Speed of Ostrel's transform: forward and inverse against FFTW's 1D complex
// transform of the same length and against the literal steps, plus the whole
// Auto chain. One thread. Each timed region is one call on freshly copied
// input, so repeated forward transforms do not grow the values.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ostrel/images/ImageGray.h"
#include "tests/ostrel_signal/LiteralTransform.h"
#include "ostrel/signal/Cleaning.h"

// Heap bytes held, to measure the transform's working memory.
#include "tests/ostrel_signal/CountingAllocator.h"

using namespace ostrel;

using heapCount::heldBytes;
using heapCount::peakBytes;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<Complex> heights(unsigned n)
{
    std::mt19937 rng(n);
    std::uniform_int_distribution<int> h(-32768, 32767);
    std::vector<Complex> x(n);
    for (Complex& c : x)
        c = Complex(h(rng), 0.0);
    return x;
}

void copyInto(Signal1D& s, const std::vector<Complex>& x)
{
    std::memcpy(static_cast<void*>(&s[0]), x.data(), x.size() * sizeof(Complex));
}

void transformBench(benchmark::State& state, signed char direction)
{
    const unsigned n = 1u << state.range(0);
    const std::vector<Complex> x = heights(n);
    Signal1D s(n);
    long long worstWorking = 0;
    for (auto _ : state) {
        copyInto(s, x);
        const long long before = heldBytes.load();
        peakBytes = before;
        auto start = Clock::now();
        s.transform(direction);
        auto stop = Clock::now();
        worstWorking = std::max(worstWorking, peakBytes.load() - before);
        benchmark::DoNotOptimize(&s[0]);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["work_B_per_sample"] = static_cast<double>(worstWorking) / n;
}

void BM_OstrelForward(benchmark::State& state) { transformBench(state, 1); }
void BM_OstrelInverse(benchmark::State& state) { transformBench(state, -1); }

void BM_LiteralForward(benchmark::State& state)
{
    const unsigned n = 1u << state.range(0);
    const std::vector<Complex> x = heights(n);
    std::vector<Complex> y(n);
    for (auto _ : state) {
        y = x;
        auto start = Clock::now();
        literalTransform(y.data(), n, 1);
        auto stop = Clock::now();
        benchmark::DoNotOptimize(y.data());
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void fillFftw(fftw_complex* a, const std::vector<Complex>& x)
{
    std::memcpy(a, x.data(), x.size() * sizeof(Complex));
}

// Planning with FFTW_ESTIMATE is cheap; plan and execute are timed together.
void BM_FftwEstimate(benchmark::State& state)
{
    const unsigned n = 1u << state.range(0);
    const std::vector<Complex> x = heights(n);
    fftw_complex* a = fftw_alloc_complex(n);
    for (auto _ : state) {
        fillFftw(a, x);
        auto start = Clock::now();
        fftw_plan p = fftw_plan_dft_1d(static_cast<int>(n), a, a, FFTW_BACKWARD, FFTW_ESTIMATE);
        fftw_execute(p);
        auto stop = Clock::now();
        fftw_destroy_plan(p);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    fftw_free(a);
}

// FFTW_MEASURE's plan is made once, outside the timing; only execute counts.
void BM_FftwMeasure(benchmark::State& state)
{
    const unsigned n = 1u << state.range(0);
    const std::vector<Complex> x = heights(n);
    fftw_complex* a = fftw_alloc_complex(n);
    fftw_plan p = fftw_plan_dft_1d(static_cast<int>(n), a, a, FFTW_BACKWARD, FFTW_MEASURE);
    for (auto _ : state) {
        fillFftw(a, x);
        auto start = Clock::now();
        fftw_execute(p);
        auto stop = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    fftw_destroy_plan(p);
    fftw_free(a);
}

// A synthetic scan: slow relief, a periodic stripe along the rows, noise.
ImageGray* syntheticScan(int side)
{
    ImageGray* img = new ImageGray(side, side);
    std::mt19937 rng(side);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            int v = 120 + (i * 60) / side + ((i / 3) % 2 ? 25 : -25) + noise(rng);
            img->getRow(i)[j] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255
                                                                               : v);
        }
    return img;
}

// What "Auto" does: copy the source signal, fft, detect, cut, fftr, stretch.
void BM_AutoChain(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    ImageGray* scan = syntheticScan(side);
    Signal1D source(*scan);
    const TraceTarget saved = setTraceTarget(NO_TRACE);  // the chain's progress lines
    for (auto _ : state) {
        auto start = Clock::now();
        NoiseBand band;
        Signal1D* copy = cleanAuto(source, static_cast<unsigned>(side), 0.5, band);
        ImageGray* shown = copy->getImageStretched(side, side);
        auto stop = Clock::now();
        delete shown;
        delete copy;
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    setTraceTarget(saved);
    delete scan;
}

// Keeps the mean time per iteration of every run, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    std::map<std::string, double> seconds;
};

void printSummary(const SummaryReporter& reporter)
{
    auto time = [&](const std::string& name, int log) {
        auto it = reporter.seconds.find(name + "/" + std::to_string(log) + "/manual_time");
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };
    std::printf("\nSummary: time relative to FFTW_MEASURE execute of the same N (lower is better)\n");
    for (int log = 16; log <= 24; log += 2) {
        const double measure = time("BM_FftwMeasure", log);
        if (measure <= 0.0)
            continue;
        std::printf("N=2^%d  FFTW_MEASURE %.3f ms | forward %.2fx  inverse %.2fx  FFTW_ESTIMATE plan+execute %.2fx",
                    log, measure * 1e3, time("BM_OstrelForward", log) / measure, time("BM_OstrelInverse", log) / measure,
                    time("BM_FftwEstimate", log) / measure);
        const double literal = time("BM_LiteralForward", log);
        if (literal > 0.0)
            std::printf("  literal %.2fx (forward %.1fx faster than literal)", literal / measure,
                        literal / time("BM_OstrelForward", log));
        std::printf("\n");
    }
    for (int side : {512, 2048}) {
        const double chain = time("BM_AutoChain", side);
        const double measure = time("BM_FftwMeasure", side == 512 ? 18 : 22);
        if (chain > 0.0 && measure > 0.0)
            std::printf("Auto chain %dx%d  %.3f ms = %.2fx FFTW_MEASURE execute of N=%d\n", side, side, chain * 1e3,
                        chain / measure, side * side);
    }
}

}  // namespace

BENCHMARK(BM_OstrelForward)->DenseRange(16, 24, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OstrelInverse)->DenseRange(16, 24, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftwEstimate)->DenseRange(16, 24, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftwMeasure)->DenseRange(16, 24, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralForward)->DenseRange(16, 22, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoChain)->Arg(512)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);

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
