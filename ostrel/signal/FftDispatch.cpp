// The kernel set and the number of threads of each transform.
#include "FftKernel.h"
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
    return __builtin_cpu_supports("avx") ? KernelSet::Avx : KernelSet::Sse2;
}

KernelSet& currentSet()
{
    static KernelSet set = detectWidest();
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

bool selectKernelSet(KernelSet set)
{
    if (set == KernelSet::Avx && detectWidest() != KernelSet::Avx)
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

bool transformInPlace(Complex* x, unsigned k, bool inverse)
{
    const unsigned threads = threadsFor(k);
    if (currentSet() == KernelSet::Avx)
        return fftkernel_avx::transformInPlace(x, k, inverse, threads);
    return fftkernel_sse2::transformInPlace(x, k, inverse, threads);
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
