// Speed of Ostrel's transform: forward and inverse against FFTW's 1D complex
// transform of the same length, on one thread and on all cores, where
// threads start to pay, and the whole Auto chain against the FFTW_ESTIMATE
// transforms it replaces. Each timed region is one call on freshly copied
// input, so repeated forward transforms do not grow the values.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <omp.h>

#include "bench/SideBySide.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/FftKernel.h"
#include "ostrel/signal/TwiddlePlan.h"
#include "tests/ostrel_signal/LiteralTransform.h"

// Heap bytes held, to measure the transform's working memory.
#include "tests/ostrel_signal/CountingAllocator.h"

using namespace ostrel;

using heapCount::heldBytes;
using heapCount::peakBytes;

namespace {

using Clock = std::chrono::steady_clock;
using sidebyside::seconds;

// Seeding with n gives the same values for the same length on every call, so cases that run one
// after the other still work on equal data. The samples are real whole numbers from -32768 to
// 32767 with a zero imaginary part.
std::vector<Complex> heights(unsigned n)
{
    std::mt19937 rng(n);
    std::uniform_int_distribution<int> h(-32768, 32767);
    std::vector<Complex> x(n);
    for (Complex& c : x)
        c = Complex(h(rng), 0.0);
    return x;
}

// Overwrites the samples of s from the first one on, so s must hold at least x.size() of them, one
// after the other in memory. Callers do this before the clock starts.
void copyInto(Signal1D& s, const std::vector<Complex>& x)
{
    std::memcpy(static_cast<void*>(&s[0]), x.data(), x.size() * sizeof(Complex));
}

// Shared body of the two cases below. The benchmark's argument is the base-2 logarithm of the
// length: 16 means 65536 samples. Only the transform call lies between the two clock readings; the
// copy that restores the input stays outside.
void transformBench(benchmark::State& state, signed char direction)
{
    const unsigned n = 1u << state.range(0);
    const std::vector<Complex> x = heights(n);
    Signal1D s(n);
    long long worstWorking = 0;
    for (auto _ : state) {
        copyInto(s, x);
        const long long before = heldBytes.load();
        // The peak is set back to what is held just before the call, so the difference taken
        // afterwards is what this call added and not an older, higher peak.
        peakBytes = before;
        auto start = Clock::now();
        s.transform(direction);
        auto stop = Clock::now();
        // The largest value over the iterations is kept, so a single call that needs more memory
        // than the others still shows in the counter.
        worstWorking = std::max(worstWorking, peakBytes.load() - before);
        // Makes the result count as used, so that the compiler cannot drop the work that produced
        // it.
        benchmark::DoNotOptimize(&s[0]);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    // A worst case of 1048576 extra bytes at n = 65536, for example, is reported as 16 bytes per
    // sample.
    state.counters["work_B_per_sample"] = static_cast<double>(worstWorking) / n;
}

void BM_OstrelForward(benchmark::State& state) { transformBench(state, 1); }
void BM_OstrelInverse(benchmark::State& state) { transformBench(state, -1); }

// Times literalTransform on the same input as the other cases. The assignment y = x puts the input
// back before the clock starts, and since y already has n elements it allocates nothing.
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

// Copies bytes, which relies on Complex having the layout of fftw_complex: two doubles, real part
// first. The array must have room for x.size() elements.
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
        // The array may be filled before planning because FFTW_ESTIMATE leaves its contents alone;
        // with FFTW_MEASURE the order would have to be the other way round.
        fftw_plan p = fftw_plan_dft_1d(static_cast<int>(n), a, a, FFTW_BACKWARD, FFTW_ESTIMATE);
        fftw_execute(p);
        auto stop = Clock::now();
        // Destroyed after the clock has stopped, so this case does not count the release of the
        // plan, whereas estimateTransforms does.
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
    // Measuring overwrites the array with trial data, so the input is copied in only after
    // planning, at the start of each iteration.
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
    // The caller owns the returned picture and must delete it. The generator is seeded with the
    // side, so a given size always yields the same picture.
    ImageGray* img = new ImageGray(side, side);
    std::mt19937 rng(side);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // The stripe changes sign every three rows, a period of six. Row 0 has no relief and
            // the low stripe: 120 + 0 - 25 = 95, plus noise from -20 to 20, gives 75 to 115. The
            // last row's relief is 59 at side 512, so the values stay at or below 224 and the
            // clamp below is only a guard for changed constants.
            int v = 120 + (i * 60) / side + ((i / 3) % 2 ? 25 : -25) + noise(rng);
            img->getRow(i)[j] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255
                                                                               : v);
        }
    return img;
}

// What "Auto" does: cleanAuto (copy the source signal, fft, detect, cut,
// fftr), then the stretched picture.
double autoChain(const Signal1D& source, int side)
{
    const TraceTarget saved = setTraceTarget(NO_TRACE);  // the chain's progress lines
    ImageGray* shown = nullptr;
    Signal1D* copy = nullptr;
    // Both results are declared outside the lambda so that they outlive it and are deleted after
    // the clock has stopped; the time covers the cleaning and the picture, not the release of the
    // two objects.
    const double t = seconds([&] {
        NoiseBand band;
        copy = cleanAuto(source, static_cast<unsigned>(side), 0.5, band);
        shown = copy->getImageStretched(side, side);
    });
    delete shown;
    delete copy;
    setTraceTarget(saved);
    return t;
}

// The argument here is the side of the picture, not a power of two. One source serves all
// iterations, since autoChain takes it as const and cleans a copy.
void BM_AutoChain(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    ImageGray* scan = syntheticScan(side);
    Signal1D source(*scan);
    for (auto _ : state)
        state.SetIterationTime(autoChain(source, side));
    delete scan;
}

// ---- Side by side ------------------------------------------------------------
// Ratios from alternating rounds (ours, FFTW, ours, FFTW, ...) in this one
// process, medians of the rounds; see bench/SideBySide.h.
using sidebyside::alternate;
using sidebyside::Comparison;
using sidebyside::Options;

// Ours on threads threads: the forward (or inverse) transform of x.
sidebyside::Round oursRound(Signal1D& s, const std::vector<Complex>& x, unsigned threads, signed char direction = 1)
{
    // s and x are captured by reference and must outlive the returned round. The thread limit is
    // set in every round, before the clock starts, because it is global and other rounds set it
    // differently.
    return [&s, &x, threads, direction] {
        copyInto(s, x);
        fftkernel::setThreadLimit(threads);
        return seconds([&] { s.transform(direction); });
    };
}

// The thread count applies to the plans made after it is set, and each plan keeps its own, so
// plans for one and for many threads can exist side by side. Planning may overwrite a: make the
// plans before filling it.
fftw_plan measurePlan(unsigned n, fftw_complex* a, unsigned threads)
{
    fftw_plan_with_nthreads(static_cast<int>(threads));
    return fftw_plan_dft_1d(static_cast<int>(n), a, a, FFTW_BACKWARD, FFTW_MEASURE);
}

// The plan works in place on a, so each round fills it again first. Neither the plan nor a nor x
// may be released while the round is still in use.
sidebyside::Round executeRound(fftw_plan p, fftw_complex* a, const std::vector<Complex>& x)
{
    return [p, a, &x] {
        fillFftw(a, x);
        return seconds([&] { fftw_execute(p); });
    };
}

// FFTW_ESTIMATE plans (single-threaded) made and executed: count transforms
// of a, alternately backward and forward, as a cleaning step would need.
double estimateTransforms(fftw_complex* a, unsigned n, int count)
{
    // measurePlan leaves the planner at whatever thread count it was last given, so it is set back
    // to one here; otherwise these plans could use several threads.
    fftw_plan_with_nthreads(1);
    return seconds([&] {
        for (int i = 0; i < count; ++i) {
            // With count = 2 this is a backward and then a forward transform. FFTW scales neither,
            // so the pair returns the input multiplied by n, and callers refill a before each
            // round to keep the values from growing.
            fftw_plan p = fftw_plan_dft_1d(static_cast<int>(n), a, a, i % 2 == 0 ? FFTW_BACKWARD : FFTW_FORWARD,
                                           FFTW_ESTIMATE);
            fftw_execute(p);
            fftw_destroy_plan(p);
        }
    });
}

void transformTable(const Options& o)
{
    std::printf("\nForward transform against FFTW of the same N (ratio = ours / FFTW, median of %d alternating rounds)\n",
                o.rounds);
    std::printf("(vs EST: against FFTW_ESTIMATE plan + execute; inv: our inverse; first: our first call of a size,"
                " the plan's tables made in it, on one thread, against FFTW_MEASURE; B/smp: bytes per sample the"
                " plan holds)\n");
    std::printf("%-6s | %9s %9s %6s | %6s | %6s | %6s | %9s %9s %6s | %6s\n", "N", "ours 1t", "MEAS 1t", "ratio",
                "vs EST", "inv", "first", "ours Tt", "MEAS Tt", "ratio", "B/smp");
    for (unsigned bits = 16; bits <= o.maxBits; ++bits) {
        const unsigned n = 1u << bits;
        const std::vector<Complex> x = heights(n);
        Signal1D s(n);
        fftw_complex* a = fftw_alloc_complex(n);
        // Both plans are made before any round runs, since measuring destroys the contents of a.
        fftw_plan one = measurePlan(n, a, 1);
        fftw_plan all = measurePlan(n, a, o.threads);
        const Comparison single = alternate(o.rounds, oursRound(s, x, 1), executeRound(one, a, x));
        const Comparison inverse = alternate(o.rounds, oursRound(s, x, 1, -1), executeRound(one, a, x));
        const Comparison estimate = alternate(o.rounds, oursRound(s, x, 1), [&] {
            fillFftw(a, x);
            return estimateTransforms(a, n, 1);
        });
        // Kept in a named variable because the lambda below refers to it in every round; it must
        // live until alternate returns.
        const sidebyside::Round repeated = oursRound(s, x, 1);
        const Comparison first = alternate(
            o.rounds,
            [&] {
                // Done in every round and before the clock inside repeated starts, so each timed
                // call has to make the tables again while dropping the old ones costs nothing.
                fftkernel::TwiddlePlan::release();
                return repeated();
            },
            executeRound(one, a, x));
        const Comparison shared = alternate(o.rounds, oursRound(s, x, o.threads), executeRound(all, a, x));
        // Read once the rounds above have released the plan and then run only this length.
        const double perSample = static_cast<double>(fftkernel::TwiddlePlan::heldBytes()) / n;
        std::printf("2^%-4u | %9.3f %9.3f %6.2f | %6.2f | %6.2f | %6.2f | %9.3f %9.3f %6.2f | %6.2f\n", bits,
                    single.ours * 1e3, single.theirs * 1e3, single.ratio, estimate.ratio, inverse.ratio,
                    first.ratio, shared.ours * 1e3, shared.theirs * 1e3, shared.ratio, perSample);
        std::fflush(stdout);
        // The plans refer to a, so they go before the array does.
        fftw_destroy_plan(one);
        fftw_destroy_plan(all);
        fftw_free(a);
        fftw_export_wisdom_to_filename("ostrel-bench.wisdom");  // kept even if the run is cut short
    }
    // 0 lifts the limit, so the tables that follow do not inherit the count of the last round.
    fftkernel::setThreadLimit(0);
}

// Our transform on one thread against itself on T threads, from small N up:
// where threads start to pay, and how far they scale.
void threadTable(const Options& o)
{
    std::printf("\nThreads: our forward transform on 1 thread / on T threads (speed-up; median of %d alternating rounds)\n",
                o.rounds);
    std::vector<unsigned> counts = {2, 4, 8};
    // T gets a column of its own only if it is not there yet: T = 16 gives 2, 4, 8, 16, and T = 4
    // leaves the three columns as they are.
    if (o.threads != 2 && o.threads != 4 && o.threads != 8)
        counts.push_back(o.threads);
    std::printf("(default: the library's own choice for the size, its threads allowed in brackets; total: the"
                " rounds' times added up, 1 thread / default; each round starts at a random point of a time"
                " slice)\n");
    std::printf("%-6s | %9s |", "N", "1t ms");
    for (unsigned t : counts)
        std::printf(" %6ut", t);
    std::printf(" | %9s %6s\n", "default", "total");
    for (unsigned bits = 10; bits <= o.maxBits; ++bits) {
        const unsigned n = 1u << bits;
        const std::vector<Complex> x = heights(n);
        Signal1D s(n);
        // The limit applies only from the size where the library uses
        // threads; the kernel itself is called here to see below it too.
        auto round = [&](unsigned threads) -> sidebyside::Round {
            // bits and threads are captured by value: threads is a parameter of the outer lambda
            // and is gone by the time the round runs. s and x live until the end of this size's
            // pass.
            return [&s, &x, bits, threads] {
                copyInto(s, x);
                return seconds([&] {
                    switch (fftkernel::fastestKernelSet()) {
                    case fftkernel::KernelSet::Avx512:
                        fftkernel_avx512::transformInPlace(&s[0], bits, false, threads);
                        break;
                    case fftkernel::KernelSet::Avx:
                        fftkernel_avx::transformInPlace(&s[0], bits, false, threads);
                        break;
                    case fftkernel::KernelSet::Sse2:
                        fftkernel_sse2::transformInPlace(&s[0], bits, false, threads);
                        break;
                    }
                });
            };
        };
        double oneThread = 0.0;
        std::vector<double> speedups;
        for (unsigned t : counts) {
            // One thread takes the place of ours and t threads that of theirs, so the ratio reads
            // as a speed-up: 8 ms against 2 ms gives 4.00x.
            const Comparison c = alternate(o.rounds, round(1), round(t), true);
            // Overwritten for each count, so the time printed is the one-thread median of the last
            // comparison.
            oneThread = c.ours;
            speedups.push_back(c.ratio);
        }
        // The one-thread side calls the kernel directly as above, while the other goes through the
        // library's entry point with no limit set, which leaves the number of threads to the
        // library.
        const Comparison byDefault = alternate(
            o.rounds, round(1),
            [&s, &x, bits] {
                copyInto(s, x);
                fftkernel::setThreadLimit(0);
                return seconds([&] { fftkernel::transformInPlace(&s[0], bits, false); });
            },
            true);
        std::printf("2^%-4u | %9.3f |", bits, oneThread * 1e3);
        for (double v : speedups)
            std::printf(" %6.2fx", v);
        // threadsFor is asked after the rounds above have left the limit at 0.
        std::printf(" | %6.2fx %5.2fx (%u)\n", byDefault.ratio, byDefault.totals, fftkernel::threadsFor(bits));
        std::fflush(stdout);
    }
}

void chainTable(const Options& o)
{
    const TraceTarget saved = setTraceTarget(NO_TRACE);  // the pictures' progress lines
    std::printf("\nAuto chain against two single-threaded FFTW_ESTIMATE transforms (plan + execute) of the same N\n");
    sidebyside::chainHeader();
    // The sides are fixed and --max-bits does not apply here. They give 2^18, 2^22 and 2^24
    // samples.
    for (int side : {512, 2048, 4096}) {
        const unsigned n = static_cast<unsigned>(side) * static_cast<unsigned>(side);
        ImageGray* scan = syntheticScan(side);
        const Signal1D source(*scan);
        // The picture is gone before the first round, so source has to hold its own samples.
        delete scan;
        // FFTW gets the same samples as the chain, in a plain vector that fillFftw can copy from.
        std::vector<Complex> x(n);
        for (unsigned i = 0; i < n; ++i)
            x[i] = source[i];
        fftw_complex* a = fftw_alloc_complex(n);
        auto chain = [&](unsigned threads) -> sidebyside::Round {
            return [&, threads] {
                fftkernel::setThreadLimit(threads);
                return autoChain(source, side);
            };
        };
        const sidebyside::Round fftw = [&] {
            fillFftw(a, x);
            // Two transforms, one each way, stand against the fft and fftr within the chain.
            return estimateTransforms(a, n, 2);
        };
        sidebyside::chainRow(static_cast<unsigned>(side), o.rounds, o.threads, chain, fftw);
        fftw_free(a);
    }
    fftkernel::setThreadLimit(0);
    setTraceTarget(saved);
}

// The SSE2 case leaves the switch for the return at the end, so every path returns a name without
// a default label, and compilers can still warn when a new set is not handled.
const char* kernelSetName(fftkernel::KernelSet set)
{
    switch (set) {
    case fftkernel::KernelSet::Avx512:
        return "AVX-512";
    case fftkernel::KernelSet::Avx:
        return "AVX";
    case fftkernel::KernelSet::Sse2:
        break;
    }
    return "SSE2";
}

// The widest kernel set against each narrower one, on one thread.
void setTable(const Options& o)
{
    // A ratio below 1 means the widest set is faster. Where the widest set is AVX itself, the AVX
    // column compares it with itself and should come out near 1.
    const fftkernel::KernelSet widest = fftkernel::widestKernelSet();
    std::printf("\nKernel sets: %s against the others, forward, one thread (ratio = %s / other, median of %d"
                " alternating rounds)\n",
                kernelSetName(widest), kernelSetName(widest), o.rounds);
    std::printf("%-6s | %9s | %8s %8s\n", "N", "ms", "AVX", "SSE2");
    for (unsigned bits = 10; bits <= o.maxBits; bits += 2) {
        const unsigned n = 1u << bits;
        const std::vector<Complex> x = heights(n);
        Signal1D s(n);
        auto with = [&](fftkernel::KernelSet set) -> sidebyside::Round {
            return [&, set] {
                // The choice is global and the two sides alternate, so each round selects its own
                // set again, untimed, before it builds a one-thread round and runs it at once.
                fftkernel::selectKernelSet(set);
                return oursRound(s, x, 1)();
            };
        };
        const Comparison avx = alternate(o.rounds, with(widest), with(fftkernel::KernelSet::Avx));
        const Comparison sse2 = alternate(o.rounds, with(widest), with(fftkernel::KernelSet::Sse2));
        std::printf("2^%-4u | %9.3f | %8.2f %8.2f\n", bits, avx.ours * 1e3, avx.ratio, sse2.ratio);
        std::fflush(stdout);
    }
    // The last round left SSE2 selected and one thread as the limit; both are global and would
    // carry over into the chain table.
    fftkernel::selectKernelSet(fftkernel::fastestKernelSet());
    fftkernel::setThreadLimit(0);
}

void sideBySide(int argc, char** argv)
{
    const unsigned cores = static_cast<unsigned>(omp_get_num_procs());
    // T defaults to the number of threads the library allows for 2^24 samples, which need not
    // equal the core count printed below. Options skips words it does not know, so a misspelt
    // option leaves the default in place.
    const Options o(argc, argv, fftkernel::threadsFor(24));
    // Has to come before any other FFTW call that plans with threads, and before the wisdom is
    // read.
    fftw_init_threads();
    // FFTW_MEASURE plans from earlier runs, so that repeated runs do not
    // spend minutes planning the large sizes again.
    fftw_import_wisdom_from_filename("ostrel-bench.wisdom");
    std::printf("Ostrel transform side by side: %u cores, T = %u threads, kernel set %s (widest offered: %s), %d"
                " rounds\n",
                cores, o.threads, kernelSetName(fftkernel::fastestKernelSet()),
                kernelSetName(fftkernel::widestKernelSet()), o.rounds);
    sidebyside::printLoad("at start");
    // wants() compares the whole text of --only= with one name, so it selects a single table; a
    // list such as threads,sets matches none.
    if (o.wants("transform"))
        transformTable(o);
    if (o.wants("threads"))
        threadTable(o);
    if (o.wants("sets"))
        setTable(o);
    if (o.wants("chain"))
        chainTable(o);
    sidebyside::printLoad("at end");
    // Written before the cleanup, which discards the wisdom gathered in memory.
    fftw_export_wisdom_to_filename("ostrel-bench.wisdom");
    fftw_cleanup_threads();
}

}  // namespace

// The range gives 16, 18, 20, 22 and 24 as powers of two. UseManualTime makes the library report
// the times passed to SetIterationTime; without it the untimed copies would count as well.
BENCHMARK(BM_OstrelForward)->DenseRange(16, 24, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OstrelInverse)->DenseRange(16, 24, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftwEstimate)->DenseRange(16, 24, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftwMeasure)->DenseRange(16, 24, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralForward)->DenseRange(16, 22, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoChain)->Arg(512)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);

// Without arguments, or with --rounds=, --max-bits=, --threads=, --only=:
// the side-by-side tables. With --gbench (and Google Benchmark's own
// options): the separate timing cases, for absolute times only; their
// families run one after the other, so their ratios are not to be trusted.
int main(int argc, char** argv)
{
    return sidebyside::runMain(argc, argv, sideBySide);
}
