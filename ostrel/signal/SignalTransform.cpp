#include "FftKernel.h"
#include "ostrel/signal/Signal1D.h"

namespace ostrel {

unsigned Signal1D::log2Count() const
{
    return fftkernel::log2Of(count);
}

// direction -1 is the inverse; every other value the forward transform. When
// the working memory cannot be had the samples stay as they are.
bool Signal1D::transform(signed char direction)
{
    unsigned k = log2Count();
    if (k == 0 || samples == nullptr)
        return true;
    return fftkernel::transformInPlace(samples, k, direction == -1);
}

}  // namespace ostrel
