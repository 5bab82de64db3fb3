// Vanmoro's single-precision transform against FFTW (double "fftw" and single
// "fftwf", FFTW_MEASURE plans, execute time only) and the whole "Correction"
// chain (threshold from the histogram, forward transform, noise band, inverse
// transform, real difference) against two FFTW_ESTIMATE transforms.
//
// Without arguments (or with --rounds=, --max-bits=, --threads=, --only=) it
// prints side-by-side tables: ours and FFTW in alternating rounds in this one
// process, medians; see bench/SideBySide.h. With --gbench (and Google
// Benchmark's options) it runs the separate timing cases instead, for
// absolute times only.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <omp.h>

#include "bench/SideBySide.h"
#include "vanmoro/signal/FftKernels.h"
#include "vanmoro/signal/FilterOptions.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/TransformThreads.h"
#include "vanmoro/signal/Treatments.h"
#include "vanmoro/signal/Twiddles.h"

using namespace vanmoro;

namespace {

// Powers of two for the separate timing cases: 2^18 = 262144 to 2^22 = 4194304 samples. The
// side-by-side tables take their sizes from their own loops instead.
constexpr int MIN_BITS = 18;
constexpr int MAX_BITS = 22;

// A height image with a slope, scan-line stripes and a little noise.
std::vector<float> stripedHeights(unsigned width, unsigned height)
{
    std::vector<float> heights(static_cast<std::size_t>(width) * height);
    // A fixed start makes the image the same on every run; the unsigned arithmetic below wraps
    // modulo 2^32 by definition.
    unsigned state = 12345u;
    for (unsigned i = 0; i < height; ++i) {
        for (unsigned j = 0; j < width; ++j) {
            state = state * 1664525u + 1013904223u;
            // The shift keeps the top 12 bits, 0 .. 4095, so the noise lies in [-0.5, 0.5) and
            // adds at most 20 counts either way after the factor 40.
            const double noise = static_cast<double>(state >> 20) / 4096.0 - 0.5;
            // The sine depends on the row alone, so it moves a whole row up or down by one amount:
            // that is the stripe.
            const double v = 3.0 * j - 2.0 * i + 600.0 * std::sin(0.7 * i) + 40.0 * noise;
            heights[static_cast<std::size_t>(i) * width + j] = static_cast<float>(std::round(v));
        }
    }
    return heights;
}

// Real whole numbers from -500 to 500 with no imaginary part: i = 0 gives -500, i = 28 gives 1036
// % 1001 - 500 = -465. fillFftw must keep to the same formula, or the two sides would transform
// different data.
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
        // Refilled with the clock stopped, so that each iteration transforms the same input and
        // the filling is not counted.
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
    static Plan plan(unsigned n, Complex* x, unsigned flags = FFTW_MEASURE, unsigned threads = 1,
                     int direction = FFTW_BACKWARD)
    {
        // The thread count is a setting of FFTW's planner that holds for plans made afterwards, so
        // it is set anew before each plan rather than left from the last one.
        fftw_plan_with_nthreads(static_cast<int>(threads));
        // Input and output are the same array. Planning with FFTW_MEASURE may overwrite it, so
        // callers fill x after this call, not before.
        return fftw_plan_dft_1d(static_cast<int>(n), x, x, direction, flags);
    }
    static void execute(Plan p) { fftw_execute(p); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static void release(Plan p, Complex* x)
    {
        fftw_destroy_plan(p);
        fftw_free(x);
    }
};

// The same steps through the fftwf functions. The single-precision library keeps its own planner
// settings and wisdom, so nothing set through FftwDouble carries over.
struct FftwSingle {
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static Complex* alloc(unsigned n) { return static_cast<Complex*>(fftwf_malloc(sizeof(Complex) * n)); }
    static Plan plan(unsigned n, Complex* x, unsigned flags = FFTW_MEASURE, unsigned threads = 1,
                     int direction = FFTW_BACKWARD)
    {
        fftwf_plan_with_nthreads(static_cast<int>(threads));
        return fftwf_plan_dft_1d(static_cast<int>(n), x, x, direction, flags);
    }
    static void execute(Plan p) { fftwf_execute(p); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static void release(Plan p, Complex* x)
    {
        fftwf_destroy_plan(p);
        fftwf_free(x);
    }
};

// The values of fillInput, whole numbers that both float and double hold exactly, so neither
// precision starts with a rounding error.
template <class C>
void fillFftw(C* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        x[i][0] = static_cast<float>((i * 37u) % 1001u) - 500.0f;
        x[i][1] = 0.0f;
    }
}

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
        fillFftw(x, n);
        state.ResumeTiming();
        FFTW::execute(plan);
        benchmark::DoNotOptimize(x);
    }
    FFTW::release(plan, x);
}

void BM_VanmoroCorrection(benchmark::State& state)
{
    const auto side = static_cast<unsigned>(state.range(0));
    // The image is loaded once, ahead of the loop, so the timing covers the correction alone.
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
    // Wall-clock time decides here, because the CPU time of the calling thread would miss the work
    // done on other threads.
    b->DenseRange(MIN_BITS, MAX_BITS)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_TEMPLATE(BM_VanmoroTransform, 1)->Name("BM_VanmoroFft")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_VanmoroTransform, -1)->Name("BM_VanmoroFftInverse")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Fftw, FftwDouble)->Name("BM_Fftw")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Fftw, FftwSingle)->Name("BM_Fftwf")->Apply(sizes);
// The argument is the side of a square image, not a power of two: 512 means 262144 samples, 2048
// means 4194304.
BENCHMARK(BM_VanmoroCorrection)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Side by side ------------------------------------------------------------
using sidebyside::alternate;
using sidebyside::Comparison;
using sidebyside::Options;
using sidebyside::seconds;

// The round fills the input and sets the limit before the clock starts. It holds s by reference,
// so s must outlive it. The limit stays in force after the round, which is why the tables set it
// back to 0, the library's own choice, when they end.
sidebyside::Round oursRound(Signal1D& s, unsigned threads)
{
    return [&s, threads] {
        fillInput(s.data(), s.getCount());
        setTransformThreadLimit(threads);
        return seconds([&] { s.fft(); });
    };
}

// The execution of a FFTW_MEASURE plan on fresh input, in one precision.
template <class FFTW>
struct MeasuredFftw {
    // The order of these members matters: they are initialised as declared, and the plan needs n
    // and the allocated x.
    unsigned n;
    typename FFTW::Complex* x;
    typename FFTW::Plan plan;

    MeasuredFftw(unsigned n, unsigned threads) : n(n), x(FFTW::alloc(n)), plan(FFTW::plan(n, x, FFTW_MEASURE, threads)) {}
    ~MeasuredFftw() { FFTW::release(plan, x); }
    sidebyside::Round round()
    {
        // The round points back at this object, which must therefore stay where it is for as long
        // as the round is used.
        return [this] {
            fillFftw(x, n);
            return seconds([&] { FFTW::execute(plan); });
        };
    }
};

void transformTable(const Options& o)
{
    std::printf("\nForward transform against FFTW of the same N, FFTW_MEASURE execute (ratio = ours / FFTW, median of %d"
                " alternating rounds; f: single precision, d: double; first: our first call of a size, the kept"
                " tables made in it, against fftwf on one thread; B/smp: bytes per sample the kept tables hold)\n",
                o.rounds);
    std::printf("%-6s | %8s %8s %6s %8s %6s | %6s | %8s %8s %6s %8s %6s | %5s\n", "N", "ours 1t", "fftwf", "ratio",
                "fftw", "ratio", "first", "ours Tt", "fftwf Tt", "ratio", "fftw Tt", "ratio", "B/smp");
    for (unsigned bits = 16; bits <= o.maxBits; ++bits) {
        const unsigned n = 1u << bits;
        Signal1D s(n);
        // All four plans of a size live at once, each with its own array: at 2^22 samples that is
        // 2 x 32 MiB in single and 2 x 64 MiB in double precision.
        MeasuredFftw<FftwSingle> f1(n, 1), fT(n, o.threads);
        MeasuredFftw<FftwDouble> d1(n, 1), dT(n, o.threads);
        // Ours is timed again in every comparison, so that each ratio comes from rounds that
        // alternated with its own rival. The table prints our time from the fftwf comparisons
        // only, so the fftw ratios need not match the printed columns exactly.
        const Comparison cf1 = alternate(o.rounds, oursRound(s, 1), f1.round());
        const Comparison cd1 = alternate(o.rounds, oursRound(s, 1), d1.round());
        const sidebyside::Round repeated = oursRound(s, 1);
        const Comparison first = alternate(
            o.rounds,
            [&] {
                // Dropped before repeated() starts its clock: the release is not timed, but making
                // the tables again inside fft is.
                releaseKeptTwiddles();
                return repeated();
            },
            f1.round());
        const Comparison cfT = alternate(o.rounds, oursRound(s, o.threads), fT.round());
        const Comparison cdT = alternate(o.rounds, oursRound(s, o.threads), dT.round());
        // Times come in seconds and are printed in milliseconds. The bytes are read after the last
        // rounds, when the tables of this size are in place.
        std::printf("2^%-4u | %8.3f %8.3f %6.2f %8.3f %6.2f | %6.2f | %8.3f %8.3f %6.2f %8.3f %6.2f | %5.2f\n", bits,
                    cf1.ours * 1e3, cf1.theirs * 1e3, cf1.ratio, cd1.theirs * 1e3, cd1.ratio, first.ratio,
                    cfT.ours * 1e3, cfT.theirs * 1e3, cfT.ratio, cdT.theirs * 1e3, cdT.ratio,
                    static_cast<double>(keptTwiddleBytes()) / n);
        std::fflush(stdout);
        // Kept even if the run is cut short.
        fftw_export_wisdom_to_filename("vanmoro-bench.wisdom");
        fftwf_export_wisdom_to_filename("vanmoro-bench-single.wisdom");
    }
    setTransformThreadLimit(0);
}

// Our transform on one thread against itself on T threads and on the
// library's own choice for the size, from small N up.
void threadTable(const Options& o)
{
    std::printf("\nThreads: our forward transform on 1 thread / on T threads (speed-up; median of %d alternating"
                " rounds; default: the library's own choice for the size, its threads allowed in brackets; total:"
                " the rounds' times added up, 1 thread / default; each round starts at a random point of a time"
                " slice)\n",
                o.rounds);
    std::printf("%-6s | %9s | %6ut | %9s %6s\n", "N", "1t ms", o.threads, "default", "total");
    for (unsigned bits = 10; bits <= o.maxBits; ++bits) {
        const unsigned n = 1u << bits;
        Signal1D s(n);
        auto round = [&](unsigned threads) -> sidebyside::Round {
            // Passes the thread count straight to transformOnThreads instead of setting the limit.
            // It is captured by value, since the parameter is gone by the time the round runs.
            return [&s, bits, threads] {
                fillInput(s.data(), s.getCount());
                return seconds([&] { transformOnThreads(s.data(), bits, false, threads); });
            };
        };
        // One thread stands on the left, so the ratio reads as a speed-up: 8 ms against 2 ms gives
        // 4.00x. The final argument asks for the random starting points named in the heading.
        const Comparison all = alternate(o.rounds, round(1), round(o.threads), true);
        const Comparison byDefault = alternate(o.rounds, round(1), oursRound(s, 0), true);
        std::printf("2^%-4u | %9.3f | %6.2fx | %6.2fx %5.2fx (%u)\n", bits, all.ours * 1e3, all.ratio, byDefault.ratio,
                    byDefault.totals, transformThreads(bits));
        std::fflush(stdout);
    }
    setTransformThreadLimit(0);
}

const char* kernelSetName(KernelSet set)
{
    // Without a default label a compiler can warn when a new kernel set is not handled here; such
    // a value would be printed as portable.
    switch (set) {
    case KernelSet::Avx512:
        return "AVX-512";
    case KernelSet::Avx:
        return "AVX";
    case KernelSet::Sse2:
        return "SSE2";
    case KernelSet::Portable:
        break;
    }
    return "portable";
}

// The widest kernel set against the narrower ones, on one thread.
void setTable(const Options& o)
{
    const KernelSet widest = widestKernelSet();
    std::printf("\nKernel sets: %s against the others, forward, one thread (ratio = %s / other, median of %d"
                " alternating rounds)\n",
                kernelSetName(widest), kernelSetName(widest), o.rounds);
    std::printf("%-6s | %9s | %8s %8s\n", "N", "ms", "AVX", "SSE2");
    for (unsigned bits = 10; bits <= o.maxBits; bits += 2) {
        Signal1D s(1u << bits);
        auto with = [&](KernelSet set) -> sidebyside::Round {
            // The chosen set is global state and the two sides alternate, so every round selects
            // its own set again, before oursRound starts the clock.
            return [&, set] {
                selectKernelSet(set);
                return oursRound(s, 1)();
            };
        };
        // Where the widest set is itself AVX, this compares it with itself and the ratio should
        // come out near 1.
        const Comparison avx = alternate(o.rounds, with(widest), with(KernelSet::Avx));
        const Comparison sse2 = alternate(o.rounds, with(widest), with(KernelSet::Sse2));
        std::printf("2^%-4u | %9.3f | %8.2f %8.2f\n", bits, avx.ours * 1e3, avx.ratio, sse2.ratio);
        std::fflush(stdout);
    }
    // The last round leaves a narrower set selected; without this the chain table would run on it.
    selectKernelSet(fastestKernelSet());
    setTransformThreadLimit(0);
}

// Two FFTW_ESTIMATE transforms (plan + execute), single-threaded, in
// double: what a cleaning step of the field's common tool spends.
double twoEstimateTransforms(fftw_complex* x, unsigned n)
{
    // Filling ahead of the planning works here, since FFTW_ESTIMATE leaves the array untouched,
    // and it keeps the filling out of the timed part.
    fillFftw(x, n);
    return seconds([&] {
        for (int direction : {FFTW_BACKWARD, FFTW_FORWARD}) {
            fftw_plan p = FftwDouble::plan(n, x, FFTW_ESTIMATE, 1, direction);
            fftw_execute(p);
            fftw_destroy_plan(p);
        }
    });
}

void chainTable(const Options& o)
{
    std::printf("\nCorrection chain against two single-threaded FFTW_ESTIMATE double transforms (plan + execute)\n");
    sidebyside::chainHeader();
    for (unsigned side : {512u, 2048u, 4096u}) {
        // The largest side gives 4096 x 4096 = 16777216, well within 32 bits.
        const unsigned n = side * side;
        Signal1D left, right;
        const std::vector<float> heights = stripedHeights(side, side);
        left.loadHeights(heights.data(), side, side);
        FilterOptions options;
        options.tolerance = 0.125f;
        fftw_complex* x = FftwDouble::alloc(n);
        // These rounds refer to the buffers and options of this pass of the loop, so they may only
        // be used until it ends; chainRow runs them before x is freed.
        auto chain = [&](unsigned threads) -> sidebyside::Round {
            return [&, threads] {
                setTransformThreadLimit(threads);
                return seconds([&] { correction(left, right, options); });
            };
        };
        const sidebyside::Round fftw = [&] { return twoEstimateTransforms(x, n); };
        sidebyside::chainRow(side, o.rounds, o.threads, chain, fftw);
        fftw_free(x);
    }
    setTransformThreadLimit(0);
}

void sideBySide(int argc, char** argv)
{
    // The library's thread choice for 2^24 samples, the size of the largest chain image, is handed
    // to Options.
    const Options o(argc, argv, transformThreads(24));
    // Needed before any other use of FFTW with threads, and once for each precision.
    fftw_init_threads();
    fftwf_init_threads();
    // FFTW_MEASURE plans from earlier runs, so that repeated runs do not
    // spend minutes planning the large sizes again.
    fftw_import_wisdom_from_filename("vanmoro-bench.wisdom");
    // The results are not checked: if a file is missing, the import fails and the plans are simply
    // measured afresh.
    fftwf_import_wisdom_from_filename("vanmoro-bench-single.wisdom");
    std::printf("Vanmoro transform side by side: %d cores, T = %u threads, kernel set %s (widest offered: %s), %d"
                " rounds\n",
                omp_get_num_procs(), o.threads, kernelSetName(fastestKernelSet()), kernelSetName(widestKernelSet()),
                o.rounds);
    sidebyside::printLoad("at start");
    if (o.wants("transform"))
        transformTable(o);
    if (o.wants("threads"))
        threadTable(o);
    if (o.wants("sets"))
        setTable(o);
    if (o.wants("chain"))
        chainTable(o);
    sidebyside::printLoad("at end");
    // Saved before the cleanup, which discards the wisdom gathered. The cleanup also needs every
    // plan destroyed, and the tables have done that by the time they return.
    fftw_export_wisdom_to_filename("vanmoro-bench.wisdom");
    fftwf_export_wisdom_to_filename("vanmoro-bench-single.wisdom");
    fftw_cleanup_threads();
    fftwf_cleanup_threads();
}

}  // namespace

int main(int argc, char** argv)
{
    return sidebyside::runMain(argc, argv, sideBySide);
}
