#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "ostrel/signal/FftKernel.h"
#include "ostrel/signal/TwiddlePlan.h"
#include "afm/ThreadLimit.h"
#include "LiteralTransform.h"
#include "ostrel/signal/Signal1D.h"
#include "SignalTestSupport.h"

using namespace ostrel;

// The kernel built again for the host's instruction set and for baseline
// x86-64 (see CMakeLists.txt): both must give the literal steps' bits.
namespace ostrel {
AFM_DECLARE_FFT_KERNEL(fft_native)
AFM_DECLARE_FFT_KERNEL(fft_generic)
}  // namespace ostrel

namespace {

// Every build of the kernel that can run here: the two sets the library
// picks from at run time, and the test's host and baseline builds.
struct Kernel {
    const char* name;
    bool (*transform)(Complex*, unsigned, bool, unsigned);
};

std::vector<Kernel> runnableKernels()
{
    std::vector<Kernel> kernels = {{"sse2", fftkernel_sse2::transformInPlace},
                                   {"native", fft_native::transformInPlace},
                                   {"generic", fft_generic::transformInPlace}};
    if (fftkernel::widestKernelSet() >= fftkernel::KernelSet::Avx)
        kernels.push_back({"avx", fftkernel_avx::transformInPlace});
    if (fftkernel::widestKernelSet() >= fftkernel::KernelSet::Avx512)
        kernels.push_back({"avx512", fftkernel_avx512::transformInPlace});
    return kernels;
}

Signal1D signalOf(const std::vector<Complex>& x)
{
    Signal1D s(static_cast<unsigned>(x.size()));
    for (unsigned i = 0; i < x.size(); ++i)
        s[i] = x[i];
    return s;
}

std::vector<Complex> samplesOf(const Signal1D& s)
{
    std::vector<Complex> x(s.getCount());
    for (unsigned i = 0; i < s.getCount(); ++i)
        x[i] = s[i];
    return x;
}

std::vector<Complex> literal(std::vector<Complex> x, signed char direction)
{
    literalTransform(x.data(), static_cast<unsigned>(x.size()), direction);
    return x;
}

}  // namespace

TEST(Transform, Log2CountOfPowersAndOthers)
{
    struct Case {
        unsigned count;
        unsigned expected;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 2}, {6, 0}, {1024, 10}, {196608, 0}, {1u << 31, 31}, {(1u << 31) + 1, 0}, {UINT_MAX, 0}, {(1u << 31) - 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(fftkernel::log2Of(c.count), c.expected) << c.count;
    EXPECT_EQ(Signal1D(8u).log2Count(), 3u);
    EXPECT_EQ(Signal1D().log2Count(), 0u);
}

TEST(Transform, CountNotAPowerOfTwoIsUntouched)
{
    for (unsigned n : {0u, 1u, 3u, 6u, 196608u}) {
        std::vector<Complex> x = randomSamples(n, 7 + n, false);
        Signal1D s = signalOf(x);
        EXPECT_EQ(s.log2Count(), 0u);
        s.fft();
        EXPECT_EQ(firstBitDifference(samplesOf(s).data(), x.data(), n), -1) << n;
        s.fftr();
        EXPECT_EQ(firstBitDifference(samplesOf(s).data(), x.data(), n), -1) << n;
    }
}

TEST(Transform, TwoSamplesGiveSumAndDifference)
{
    Signal1D s = signalOf({Complex(3.5, -1.0), Complex(1.25, 2.0)});
    s.fft();
    EXPECT_EQ(s[0].re, 4.75);
    EXPECT_EQ(s[0].im, 1.0);
    EXPECT_EQ(s[1].re, 2.25);
    EXPECT_EQ(s[1].im, -3.0);
    s.fftr();
    EXPECT_EQ(s[0].re, 3.5);
    EXPECT_EQ(s[0].im, -1.0);
    EXPECT_EQ(s[1].re, 1.25);
    EXPECT_EQ(s[1].im, 2.0);
}

// The second bin is W = e^(+i 1.570795), close to +i: the exponent is positive.
TEST(Transform, FourSamplesShowThePositiveExponent)
{
    Signal1D s = signalOf({Complex(0, 0), Complex(1, 0), Complex(0, 0), Complex(0, 0)});
    s.fft();
    const double theta = ((1.0 * 1.0) * 2.0) * 3.14159 / 4.0;
    const Complex expected[] = {Complex(1, 0), Complex(std::cos(theta), std::sin(theta)), Complex(-1, 0),
                                Complex(-std::cos(theta), -std::sin(theta))};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i].re, expected[i].re) << i;
        EXPECT_EQ(s[i].im, expected[i].im) << i;
    }
    EXPECT_NEAR(s[1].re, 1.33e-6, 0.01e-6);
    EXPECT_NEAR(s[1].im, 1.0, 1e-9);
}

TEST(Transform, ConstantSignalHasOnlyTheSumBin)
{
    for (unsigned k : {1u, 3u, 4u, 9u, 12u}) {
        const unsigned n = 1u << k;
        Signal1D s = signalOf(std::vector<Complex>(n, Complex(-7.25, 0.0)));
        s.fft();
        EXPECT_EQ(s[0].re, -7.25 * n);
        EXPECT_EQ(s[0].im, 0.0);
        for (unsigned i = 1; i < n; ++i)
            ASSERT_TRUE(s[i].re == 0.0 && s[i].im == 0.0) << "N=" << n << " bin " << i;
    }
}

// The heart of the matter: every power of two from 2 to 2^16, both
// directions, scan heights and general complex values, against the literal
// steps, for the library's choice and for every build of the kernel.
TEST(Transform, FastTransformHasTheLiteralStepsBits)
{
    const std::vector<Kernel> kernels = runnableKernels();
    for (unsigned k = 1; k <= 16; ++k) {
        const unsigned n = 1u << k;
        for (bool heights : {true, false}) {
            const std::vector<Complex> x = randomSamples(n, 1000 + k * 2 + heights, heights);
            for (signed char direction : {1, -1}) {
                const std::vector<Complex> expected = literal(x, direction);
                Signal1D s = signalOf(x);
                s.transform(direction);
                ASSERT_EQ(firstBitDifference(samplesOf(s).data(), expected.data(), n), -1)
                    << "library, N=" << n << " direction " << int(direction) << " heights " << heights;
                for (const Kernel& kernel : kernels) {
                    std::vector<Complex> y = x;
                    ASSERT_TRUE(kernel.transform(y.data(), k, direction == -1, 1));
                    ASSERT_EQ(firstBitDifference(y.data(), expected.data(), n), -1)
                        << kernel.name << ", N=" << n << " direction " << int(direction);
                }
            }
        }
    }
}

// Shared out among threads, each sample still gets the literal steps' bits:
// one to many threads, odd counts and more threads than cores included, at
// sizes where the blocks, the passes over the whole signal and the last pass
// split differently, in every kernel build.
TEST(Transform, ThreadsDoNotChangeABit)
{
    const unsigned cores = static_cast<unsigned>(omp_get_num_procs());
    const std::vector<Kernel> kernels = runnableKernels();
    for (unsigned k : {12u, 13u, 15u, 16u, 17u, 18u}) {
        const unsigned n = 1u << k;
        const std::vector<Complex> x = randomSamples(n, 9000 + k, k % 2 == 0);
        for (signed char direction : {1, -1}) {
            const std::vector<Complex> expected = literal(x, direction);
            for (const Kernel& kernel : kernels) {
                for (unsigned threads : {1u, 2u, 3u, 5u, 7u, 8u, cores, 2 * cores + 1}) {
                    std::vector<Complex> y = x;
                    ASSERT_TRUE(kernel.transform(y.data(), k, direction == -1, threads));
                    ASSERT_EQ(firstBitDifference(y.data(), expected.data(), n), -1)
                        << kernel.name << ", N=" << n << " direction " << int(direction) << ", " << threads
                        << " threads";
                }
            }
        }
    }
}

// The library's own choice, with its limit on threads set, and each kernel
// set selected in turn.
TEST(Transform, SignalTransformKeepsTheBitsForEveryLimitAndSet)
{
    const unsigned n = 1u << 16;
    const std::vector<Complex> x = randomSamples(n, 4242, true);
    const std::vector<Complex> expected = literal(x, 1);
    for (fftkernel::KernelSet set :
         {fftkernel::KernelSet::Sse2, fftkernel::KernelSet::Avx, fftkernel::KernelSet::Avx512}) {
        if (!fftkernel::selectKernelSet(set))
            continue;
        for (unsigned limit : {1u, 3u, 4u, 0u}) {
            fftkernel::setThreadLimit(limit);
            if (limit != 0) {
                EXPECT_EQ(fftkernel::threadsFor(16), limit);
            }
            EXPECT_EQ(fftkernel::threadsFor(4), 1u) << "small transforms stay on one thread";
            Signal1D s = signalOf(x);
            s.fft();
            EXPECT_EQ(firstBitDifference(samplesOf(s).data(), expected.data(), n), -1)
                << "set " << int(set) << ", limit " << limit;
        }
    }
    fftkernel::setThreadLimit(0);
    fftkernel::selectKernelSet(fftkernel::fastestKernelSet());
}

// A limit holds for the thread that set it: workers of one program each give
// their transforms their own share.
TEST(Transform, ThreadLimitIsEachThreadsOwn)
{
    fftkernel::setThreadLimit(3);
    unsigned seenThere = 0, afterThere = 0;
    std::thread other([&] {
        seenThere = fftkernel::threadsFor(16);
        fftkernel::setThreadLimit(2);
        afterThere = fftkernel::threadsFor(16);
    });
    other.join();
    EXPECT_EQ(seenThere, afm::defaultTransformThreads());
    EXPECT_EQ(afterThere, 2u);
    EXPECT_EQ(fftkernel::threadsFor(16), 3u);
    fftkernel::setThreadLimit(0);
}

// Infinities, NaN and signed zeros go through the same operations too, in
// every build of the kernel.
TEST(Transform, SpecialValuesKeepTheLiteralStepsBits)
{
    for (unsigned k : {2u, 3u, 4u, 5u, 8u, 11u}) {
        const unsigned n = 1u << k;
        std::vector<Complex> x = randomSamples(n, 77 + k, false);
        x[0] = Complex(INFINITY, -0.0);
        x[n / 2] = Complex(-0.0, -INFINITY);
        x[n - 1] = Complex(std::nan(""), 1.0);
        for (signed char direction : {1, -1}) {
            const std::vector<Complex> expected = literal(x, direction);
            Signal1D s = signalOf(x);
            s.transform(direction);
            EXPECT_EQ(firstBitDifference(samplesOf(s).data(), expected.data(), n), -1) << "N=" << n;
            for (const Kernel& kernel : runnableKernels()) {
                std::vector<Complex> y = x;
                ASSERT_TRUE(kernel.transform(y.data(), k, direction == -1, 1));
                EXPECT_EQ(firstBitDifference(y.data(), expected.data(), n), -1) << kernel.name << ", N=" << n;
            }
        }
    }
}

TEST(Transform, ForwardThenInverseReturnsTheSamples)
{
    for (unsigned k = 1; k <= 18; k += 1) {
        const unsigned n = 1u << k;
        const std::vector<Complex> x = randomSamples(n, 5000 + k, true);
        Signal1D s = signalOf(x);
        s.fft();
        s.fftr();
        double worst = 0.0;
        for (unsigned i = 0; i < n; ++i)
            worst = std::max(worst, std::max(std::fabs(s[i].re - x[i].re), std::fabs(s[i].im - x[i].im)));
        EXPECT_LT(worst, 1e-13 * 32768.0 * k) << "N=" << n;
    }
}

// The butterflies' minus sign is an exact -1, while e^(i 3.14159) is not:
// so the transform equals the direct sum whose phase for sample n and bin k is
// the sum, over the levels of the recursion, of the level's twiddle angle
// 2*3.14159*(k mod M/2)/M (M the level's length) plus pi when the bit of k at
// M/2 is set, for each bit of n that picks the odd half at that level.
TEST(Transform, SmallTransformsAgreeWithTheDirectSum)
{
    for (unsigned k = 1; k <= 7; ++k) {
        const unsigned n = 1u << k;
        const std::vector<Complex> x = randomSamples(n, 300 + k, false);
        for (signed char direction : {1, -1}) {
            Signal1D s = signalOf(x);
            s.transform(direction);
            const double sign = direction;
            double scale = 0.0;
            for (const Complex& c : x)
                scale += c.modulus();
            for (unsigned bin = 0; bin < n; ++bin) {
                std::complex<double> sum = 0.0, exact = 0.0;
                for (unsigned t = 0; t < n; ++t) {
                    double phase = 0.0;
                    for (unsigned level = 0; level < k; ++level) {
                        if (((t >> level) & 1u) == 0)
                            continue;
                        const unsigned m = n >> level;
                        phase += sign * 2.0 * 3.14159 * (bin % (m / 2)) / m;
                        if ((bin / (m / 2)) & 1u)
                            phase += M_PI;
                    }
                    const std::complex<double> v(x[t].re, x[t].im);
                    sum += v * std::polar(1.0, phase);
                    exact += v * std::polar(1.0, sign * 2.0 * M_PI * bin * t / n);
                }
                if (direction == -1) {
                    sum /= double(n);
                    exact /= double(n);
                }
                const double tolerance = 1e-13 * scale;
                EXPECT_NEAR(s[bin].re, sum.real(), tolerance) << "N=" << n << " bin " << bin;
                EXPECT_NEAR(s[bin].im, sum.imag(), tolerance) << "N=" << n << " bin " << bin;
                // And it stays within a few millionths of the transform with the exact pi.
                EXPECT_NEAR(s[bin].re, exact.real(), 1e-5 * scale) << "N=" << n << " bin " << bin;
                EXPECT_NEAR(s[bin].im, exact.imag(), 1e-5 * scale) << "N=" << n << " bin " << bin;
            }
        }
    }
}

// The twiddle table uses sincos; the steps name sin and cos. Same bits, for
// every angle of every power of two up to 2^16, both signs.
TEST(Transform, SincosGivesTheBitsOfSinAndCos)
{
    double (*volatile sinFunction)(double) = std::sin;
    double (*volatile cosFunction)(double) = std::cos;
    for (unsigned k = 1; k <= 16; ++k) {
        const unsigned n = 1u << k;
        for (double s : {1.0, -1.0}) {
            for (unsigned i = 0; i < n / 2; ++i) {
                const double theta = ((static_cast<double>(i) * s) * 2.0) * 3.14159 / static_cast<double>(n);
                double sn, cs;
                ::sincos(theta, &sn, &cs);
                const double sinBits = sinFunction(theta), cosBits = cosFunction(theta);
                ASSERT_EQ(std::memcmp(&sn, &sinBits, sizeof sn), 0) << theta;
                ASSERT_EQ(std::memcmp(&cs, &cosBits, sizeof cs), 0) << theta;
            }
        }
    }
}

// The plan's tables serve every size and both directions: entry i of a
// transform of 2^k samples is entry i of stage k-1's table, the inverse's
// with its sine negated. For every entry of every size up to 2^24 (stages 2
// .. 23, the tables of the largest size) they are cos and sin of the angle
// the steps define for that size and sign, to the bit.
TEST(Transform, PlanTablesGiveEveryEntryOfEverySizeUpTo2Pow24)
{
    double (*volatile sinFunction)(double) = std::sin;
    double (*volatile cosFunction)(double) = std::cos;
    const std::shared_ptr<const fftkernel::TwiddleStages> tables =
        fftkernel::TwiddlePlan::forSize(24, static_cast<unsigned>(omp_get_num_procs()));
    ASSERT_TRUE(tables);
    constexpr unsigned lanePos[4] = {0, 2, 1, 3};
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (unsigned k = 3; k <= 24; ++k) {
        const unsigned n = 1u << k;
        const double* table = tables->at(k - 1);
        std::size_t mismatches = 0;
        for (unsigned i = 0; i < n / 2; ++i) {
            const double* group = table + (i >> 2) * 8;
            const std::uint64_t cosine = bits(group[lanePos[i & 3]]), sine = bits(group[4 + lanePos[i & 3]]);
            const double forward = ((static_cast<double>(i) * 1.0) * 2.0) * 3.14159 / static_cast<double>(n);
            const double inverse = ((static_cast<double>(i) * -1.0) * 2.0) * 3.14159 / static_cast<double>(n);
            mismatches += bits(cosFunction(forward)) != cosine;
            mismatches += bits(sinFunction(forward)) != sine;
            mismatches += bits(cosFunction(inverse)) != cosine;
            mismatches += bits(sinFunction(inverse)) != (sine ^ (std::uint64_t(1) << 63));
        }
        EXPECT_EQ(mismatches, 0u) << "N = 2^" << k;
    }
    fftkernel::TwiddlePlan::release();
}

// Transforms of several sizes at once on threads of their own, while the plan
// grows under them, each with the literal steps' bits.
TEST(Transform, PlanIsSharedSafelyByThreads)
{
    fftkernel::TwiddlePlan::release();
    std::vector<std::vector<Complex>> inputs, expected;
    const unsigned sizes[] = {8, 11, 13, 14, 15, 16, 12, 17};
    for (unsigned k : sizes) {
        inputs.push_back(randomSamples(1u << k, 500 + k, true));
        expected.push_back(literal(inputs.back(), k % 2 == 0 ? 1 : -1));
    }
    std::vector<long> differences(inputs.size(), -2);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < inputs.size(); ++t) {
        threads.emplace_back([&, t] {
            fftkernel::setThreadLimit(2);
            std::vector<Complex> y = inputs[t];
            if (fftkernel::transformInPlace(y.data(), sizes[t], sizes[t] % 2 != 0))
                differences[t] = firstBitDifference(y.data(), expected[t].data(), 1u << sizes[t]);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (std::size_t t = 0; t < inputs.size(); ++t)
        EXPECT_EQ(differences[t], -1) << "N = 2^" << sizes[t];
}

TEST(Transform, CopiesTransformIndependently)
{
    const std::vector<Complex> x = randomSamples(256, 11, true);
    Signal1D* original = new Signal1D(signalOf(x));
    Signal1D* copy = new Signal1D(*original);
    copy->fft();
    EXPECT_EQ(firstBitDifference(samplesOf(*original).data(), x.data(), 256), -1);
    delete original;
    const std::vector<Complex> expected = literal(x, 1);
    EXPECT_EQ(firstBitDifference(samplesOf(*copy).data(), expected.data(), 256), -1);
    delete copy;
}
