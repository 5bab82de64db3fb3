// The kernel set and the number of threads of each transform.
#include <vector>

#include "FftKernel.h"
#include "afm/ThreadChoice.h"
#include "afm/KernelChoice.h"
#include "ostrel/signal/TwiddlePlan.h"
#include "afm/ThreadLimit.h"
#include "ostrel/signal/TransformThreads.h"

namespace ostrel::fftkernel {
namespace {

// From 2^kThreadsFrom samples on a transform is shared out among threads;
// below, starting and joining them costs more than they save (measured with
// the side-by-side benchmark, bench/RESULTS.md).
constexpr unsigned kThreadsFrom = 15;

KernelSet detectWidest()
{
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return KernelSet::Avx512;
    return __builtin_cpu_supports("avx") ? KernelSet::Avx : KernelSet::Sse2;
}

// The widest set, unless a narrower one runs faster here (afm/KernelChoice.h),
// timed once on a transform of 2^12 samples.
KernelSet fastestSet()
{
    const KernelSet widest = detectWidest();
    if (widest != KernelSet::Avx512)
        return widest;
    std::vector<Complex> x(std::size_t(1) << 12);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = Complex(static_cast<double>(i % 97), 0.0);
    const bool wide = afm::firstIsFaster([&] { fftkernel_avx512::transformInPlace(x.data(), 12, false, 1); },
                                         [&] { fftkernel_avx::transformInPlace(x.data(), 12, false, 1); });
    return wide ? KernelSet::Avx512 : KernelSet::Avx;
}

KernelSet& currentSet()
{
    static KernelSet set = fastestKernelSet();
    return set;
}

// Each thread has its own: a program that runs transforms on several
// threads at once gives each its share of the cores.
unsigned& chosenLimit()
{
    thread_local unsigned limit = 0;
    return limit;
}

}  // namespace

unsigned log2Of(unsigned n)
{
    unsigned p = 2;
    unsigned r = 1;
    while (p <= n) {
        if (p == n)
            return r;
        if (p > n / 2)
            break;  // doubling again would pass n (or wrap around 2^32)
        p <<= 1;
        ++r;
    }
    return 0;
}

KernelSet widestKernelSet()
{
    return detectWidest();
}

KernelSet fastestKernelSet()
{
    static const KernelSet fastest = fastestSet();
    return fastest;
}

bool selectKernelSet(KernelSet set)
{
    if (static_cast<int>(set) > static_cast<int>(detectWidest()))
        return false;
    currentSet() = set;
    return true;
}

unsigned threadsFor(unsigned k)
{
    return afm::transformThreadCount(k, kThreadsFrom, chosenLimit());
}

void setThreadLimit(unsigned threads)
{
    chosenLimit() = threads;
}

namespace {

bool transformWith(Complex* x, unsigned k, bool inverse, unsigned threads)
{
    if (currentSet() == KernelSet::Avx512)
        return fftkernel_avx512::transformInPlace(x, k, inverse, threads);
    if (currentSet() == KernelSet::Avx)
        return fftkernel_avx::transformInPlace(x, k, inverse, threads);
    return fftkernel_sse2::transformInPlace(x, k, inverse, threads);
}

}  // namespace

bool transformInPlace(Complex* x, unsigned k, bool inverse)
{
    // Threads where they pay now (afm/ThreadChoice.h), learnt from the times.
    static afm::ThreadChoice choice;
    return choice.run(k, threadsFor(k), [&](unsigned threads) { return transformWith(x, k, inverse, threads); });
}

std::size_t workingBytes(unsigned k)
{
    return k < 4 ? 0 : TwiddlePlan::bytesFor(k);
}

}  // namespace ostrel::fftkernel

namespace ostrel {

void setTransformThreadLimit(unsigned threads)
{
    fftkernel::setThreadLimit(threads);
}

}  // namespace ostrel
