#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "afm/ThreadLimit.h"
#include "vanmoro/signal/FftKernels.h"
#include "LiteralTransform.h"
#include "vanmoro/signal/Signal1D.h"
#include "TestSignals.h"
#include "vanmoro/signal/TransformThreads.h"
#include "vanmoro/signal/Twiddles.h"

using namespace vanmoro;

#include <omp.h>

namespace {

std::vector<ComplexF> noisySamples(unsigned n, std::uint32_t seed)
{
    TestNoise noise(seed);
    std::vector<ComplexF> v(n);
    for (auto& c : v)
        c = ComplexF(std::round(noise.next(32768.0f)), noise.next(100.0f));
    return v;
}

// Index of the first sample whose bits differ, or -1.
long firstDifference(const std::vector<ComplexF>& a, const Signal1D& b)
{
    for (unsigned i = 0; i < a.size(); ++i) {
        if (bitsOf(a[i].re) != bitsOf(b.getSample(i).re) || bitsOf(a[i].im) != bitsOf(b.getSample(i).im))
            return static_cast<long>(i);
    }
    return -1;
}

void expectSameAsLiteral(unsigned k, char direction)
{
    const unsigned n = 1u << k;
    std::vector<ComplexF> expected = noisySamples(n, k * 7u + (direction < 0 ? 3u : 0u));
    Signal1D s(n);
    setSamples(s, expected);
    literalTransform(expected, direction);
    s.transform(direction);
    const long at = firstDifference(expected, s);
    EXPECT_EQ(at, -1) << "N = 2^" << k << ", direction " << int(direction) << ", sample " << at;
}

}  // namespace

TEST(VanmoroSignalTransform, ForwardMatchesLiteralStepsBitForBit)
{
    for (unsigned k = 1; k <= 16; ++k)
        expectSameAsLiteral(k, 1);
}

TEST(VanmoroSignalTransform, InverseMatchesLiteralStepsBitForBit)
{
    for (unsigned k = 1; k <= 16; ++k)
        expectSameAsLiteral(k, -1);
}

// The sizes where the later stages run in several passes over gathered columns.
TEST(VanmoroSignalTransform, LargeSizesMatchLiteralStepsBitForBit)
{
    for (unsigned k = 17; k <= 18; ++k) {
        expectSameAsLiteral(k, 1);
        expectSameAsLiteral(k, -1);
    }
}

// Every instruction set the processor offers gives the literal steps' bits,
// not only the widest one that the other tests run.
TEST(VanmoroSignalTransform, EveryKernelSetMatchesLiteralSteps)
{
    for (KernelSet set : {KernelSet::Portable, KernelSet::Sse2, KernelSet::Avx, KernelSet::Avx512}) {
        if (!selectKernelSet(set))
            continue;
        for (unsigned k : {2u, 3u, 5u, 11u, 12u, 14u, 17u}) {
            expectSameAsLiteral(k, 1);
            expectSameAsLiteral(k, -1);
        }
    }
    selectKernelSet(fastestKernelSet());
}

// Shared out among threads the transform keeps the literal steps' bits: one
// to many threads, odd counts and more threads than cores, in every kernel
// set, at sizes with one, two and three passes of column blocks.
TEST(VanmoroSignalTransform, ThreadsDoNotChangeABit)
{
    const unsigned cores = static_cast<unsigned>(omp_get_num_procs());
    for (unsigned k : {12u, 13u, 15u, 17u, 18u}) {
        const unsigned n = 1u << k;
        for (char direction : {char(1), char(-1)}) {
            const std::vector<ComplexF> input = noisySamples(n, k * 11u + (direction < 0 ? 5u : 0u));
            std::vector<ComplexF> expected = input;
            literalTransform(expected, direction);
            for (KernelSet set : {KernelSet::Portable, KernelSet::Sse2, KernelSet::Avx, KernelSet::Avx512}) {
                if (!selectKernelSet(set))
                    continue;
                for (unsigned threads : {1u, 2u, 3u, 5u, 7u, 8u, cores, 2 * cores + 1}) {
                    Signal1D s(n);
                    setSamples(s, input);
                    transformOnThreads(s.data(), k, direction < 0, threads);
                    const long at = firstDifference(expected, s);
                    ASSERT_EQ(at, -1) << "N = 2^" << k << ", direction " << int(direction) << ", set "
                                      << int(set) << ", " << threads << " threads, sample " << at;
                }
            }
        }
    }
    selectKernelSet(fastestKernelSet());
}

// The transform of a signal takes its threads from the limit, from the size
// where they pay on; the bits stay those of the literal steps.
TEST(VanmoroSignalTransform, ThreadLimitAppliesFromLargeSizes)
{
    for (unsigned limit : {1u, 3u, 4u}) {
        setTransformThreadLimit(limit);
        EXPECT_EQ(transformThreads(16), limit);
        EXPECT_EQ(transformThreads(10), 1u);
        expectSameAsLiteral(16, 1);
    }
    setTransformThreadLimit(0);
    EXPECT_GE(transformThreads(16), 1u);
}

// A limit holds for the thread that set it: workers of one program each give
// their transforms their own share.
TEST(VanmoroSignalTransform, ThreadLimitIsEachThreadsOwn)
{
    setTransformThreadLimit(3);
    unsigned seenThere = 0, afterThere = 0;
    std::thread other([&] {
        seenThere = transformThreads(16);
        setTransformThreadLimit(2);
        afterThere = transformThreads(16);
    });
    other.join();
    EXPECT_EQ(seenThere, afm::defaultTransformThreads());
    EXPECT_EQ(afterThere, 2u);
    EXPECT_EQ(transformThreads(16), 3u);
    setTransformThreadLimit(0);
}

// Signed zeros and the multiplications by W[0] = (1, 0): an imaginary part -0
// times (1, 0) gives +0, so skipping those products would show here.
TEST(VanmoroSignalTransform, SignedZerosMatchLiteralSteps)
{
    for (unsigned k : {2u, 5u, 12u, 13u}) {
        const unsigned n = 1u << k;
        std::vector<ComplexF> expected(n, ComplexF(0.0f, -0.0f));
        for (unsigned i = 0; i < n; i += 3)
            expected[i] = ComplexF(-0.0f, 0.0f);
        Signal1D s(n);
        setSamples(s, expected);
        literalTransform(expected, 1);
        s.fft();
        EXPECT_EQ(firstDifference(expected, s), -1) << "N = 2^" << k;
    }
}

// The twiddles of the large transforms, against std::cos and std::sin of the
// defined angle, for every entry of the sizes the benchmark runs.
TEST(VanmoroSignalTwiddles, EveryEntryMatchesLibmUpTo2Pow22)
{
    for (unsigned k = 1; k <= 22; ++k) {
        for (double sign : {1.0, -1.0}) {
            const unsigned n = 1u << k, half = n / 2;
            std::vector<float> re(half), im(half);
            fillTwiddles(k, sign, half, re.data(), im.data());
            unsigned mismatches = 0;
            for (unsigned t = 0; t < half; ++t) {
                const double theta = twiddleAngle(t, sign, n);
                mismatches += bitsOf(re[t]) != bitsOf(static_cast<float>(std::cos(theta)));
                mismatches += bitsOf(im[t]) != bitsOf(static_cast<float>(std::sin(theta)));
            }
            EXPECT_EQ(mismatches, 0u) << "N = 2^" << k << ", sign " << sign;
        }
    }
}

// The kept tables serve every size and both directions: entry t of a
// transform of 2^k samples is entry t of stage k-1, the inverse's sine the
// negated one. For every entry of every size up to 2^24 (the tables of the
// largest size) they are std::cos and std::sin of the angle the steps define
// for that size and sign, rounded to float, to the bit.
TEST(VanmoroSignalTwiddles, KeptTablesGiveEveryEntryOfEverySizeUpTo2Pow24)
{
    const std::shared_ptr<const TwiddleStages> tables =
        keptTwiddles(24, static_cast<unsigned>(omp_get_num_procs()));
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->bytes, twiddleBytesFor(24));
    EXPECT_LE(tables->bytes, 12u << 24);
    for (unsigned k = 2; k <= 24; ++k) {
        const unsigned n = 1u << k;
        const float* re = tables->cosines[k - 1].get();
        const float* im = tables->sines[k - 1].get();
        const float* negated = tables->negatedSines[k - 1].get();
        std::size_t mismatches = 0;
        for (unsigned t = 0; t < n / 2; ++t) {
            const double forward = twiddleAngle(t, 1.0, n), inverse = twiddleAngle(t, -1.0, n);
            mismatches += bitsOf(re[t]) != bitsOf(static_cast<float>(std::cos(forward)));
            mismatches += bitsOf(im[t]) != bitsOf(static_cast<float>(std::sin(forward)));
            mismatches += bitsOf(re[t]) != bitsOf(static_cast<float>(std::cos(inverse)));
            mismatches += bitsOf(negated[t]) != bitsOf(static_cast<float>(std::sin(inverse)));
        }
        EXPECT_EQ(mismatches, 0u) << "N = 2^" << k;
    }
    releaseKeptTwiddles();
    EXPECT_EQ(keptTwiddleBytes(), 0u);
}

// The plan holds the tables of the largest size transformed so far and
// serves smaller ones from them; transforms on threads of their own, while
// it grows under them, keep the literal steps' bits.
TEST(VanmoroSignalTwiddles, KeptTablesAreSharedSafelyAndGrowToTheLargestSize)
{
    releaseKeptTwiddles();
    const unsigned sizes[] = {9, 12, 14, 15, 16, 13, 17, 11};
    std::vector<std::vector<ComplexF>> inputs, expected;
    for (unsigned k : sizes) {
        inputs.push_back(noisySamples(1u << k, 700 + k));
        expected.push_back(inputs.back());
        literalTransform(expected.back(), k % 2 == 0 ? 1 : -1);
    }
    std::vector<long> differences(inputs.size(), -2);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        threads.emplace_back([&, i] {
            setTransformThreadLimit(2);
            Signal1D s(1u << sizes[i]);
            setSamples(s, inputs[i]);
            if (s.transform(sizes[i] % 2 == 0 ? 1 : -1))
                differences[i] = firstDifference(expected[i], s);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(differences[i], -1) << "N = 2^" << sizes[i];
    EXPECT_EQ(keptTwiddleBytes(), twiddleBytesFor(17));
    Signal1D small(1u << 10);
    small.transform(1);
    EXPECT_EQ(keptTwiddleBytes(), twiddleBytesFor(17)) << "a smaller size reads the held tables";
    releaseKeptTwiddles();
    EXPECT_EQ(keptTwiddleBytes(), 0u);
}

TEST(VanmoroSignalTransform, Log2CountOfPowersOfTwoOnly)
{
    const struct {
        unsigned count;
        unsigned k;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 2}, {6, 0}, {60000, 0}, {65536, 16}, {196608, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Signal1D(c.count).log2Count(), c.k) << c.count;
}

TEST(VanmoroSignalTransform, CountsNotPowerOfTwoAreLeftUnchanged)
{
    for (unsigned n : {1u, 3u, 6u, 60000u}) {
        const std::vector<ComplexF> values = noisySamples(n, n);
        Signal1D s(n);
        setSamples(s, values);
        s.fft();
        EXPECT_EQ(firstDifference(values, s), -1) << n;
        s.fftr();
        EXPECT_EQ(firstDifference(values, s), -1) << n;
    }
}

TEST(VanmoroSignalTransform, TwoSamplesGiveSumAndDifference)
{
    Signal1D s(2);
    setSamples(s, {ComplexF(3.0f, 1.0f), ComplexF(5.0f, -2.0f)});
    s.fft();
    EXPECT_EQ(s.getSample(0).re, 8.0f);
    EXPECT_EQ(s.getSample(0).im, -1.0f);
    EXPECT_EQ(s.getSample(1).re, -2.0f);
    EXPECT_EQ(s.getSample(1).im, 3.0f);
    s.fftr();
    EXPECT_EQ(s.getSample(0).re, 3.0f);
    EXPECT_EQ(s.getSample(1).im, -2.0f);
}

// The positive exponent: the second bin of an impulse at sample 1 is W with
// W = (cos(pi/2), sin(pi/2)) rounded to float, close to +i.
TEST(VanmoroSignalTransform, ImpulseAtSampleOneGivesPowersOfW)
{
    Signal1D s(4);
    setSamples(s, {ComplexF(), ComplexF(1.0f, 0.0f), ComplexF(), ComplexF()});
    s.fft();
    const float wr = static_cast<float>(std::cos(3.141592653589793 / 2.0));
    EXPECT_EQ(s.getSample(0).re, 1.0f);
    EXPECT_EQ(s.getSample(0).im, 0.0f);
    EXPECT_EQ(s.getSample(1).re, wr);
    EXPECT_EQ(s.getSample(1).im, 1.0f);
    EXPECT_NEAR(s.getSample(1).re, 6.1e-17, 1e-18);
    EXPECT_EQ(s.getSample(2).re, -1.0f);
    EXPECT_EQ(s.getSample(3).re, -wr);
    EXPECT_EQ(s.getSample(3).im, -1.0f);
}

TEST(VanmoroSignalTransform, ConstantSignalGoesToBinZero)
{
    const unsigned n = 1024;
    Signal1D s(n);
    for (unsigned i = 0; i < n; ++i)
        s.setSample(i, ComplexF(3.0f, 0.0f));
    s.fft();
    EXPECT_EQ(s.getSample(0).re, 3.0f * n);
    for (unsigned i = 1; i < n; ++i)
        ASSERT_LT(std::fabs(s.getSample(i).re) + std::fabs(s.getSample(i).im), 1e-3f) << i;
}

TEST(VanmoroSignalTransform, ForwardThenInverseReturnsTheSamples)
{
    for (unsigned k : {3u, 11u, 12u, 17u}) {
        const unsigned n = 1u << k;
        const std::vector<ComplexF> values = noisySamples(n, k);
        Signal1D s(n);
        setSamples(s, values);
        s.fft();
        s.fftr();
        double worst = 0.0;
        for (unsigned i = 0; i < n; ++i)
            worst = std::fmax(worst, std::fabs(s.getSample(i).re - values[i].re));
        // Float rounding grows with log N against heights of up to 32768.
        EXPECT_LT(worst, 0.05) << "N = 2^" << k;
    }
}

// Against a plain DFT with the positive exponent, in double.
TEST(VanmoroSignalTransform, ForwardIsTheDftWithPositiveExponent)
{
    const unsigned n = 64;
    const std::vector<ComplexF> values = noisySamples(n, 5);
    Signal1D s(n);
    setSamples(s, values);
    s.fft();
    for (unsigned f = 0; f < n; ++f) {
        double re = 0.0, im = 0.0;
        for (unsigned t = 0; t < n; ++t) {
            const double a = 2.0 * 3.141592653589793 * f * t / n;
            re += values[t].re * std::cos(a) - values[t].im * std::sin(a);
            im += values[t].re * std::sin(a) + values[t].im * std::cos(a);
        }
        EXPECT_NEAR(s.getSample(f).re, re, 0.5) << f;
        EXPECT_NEAR(s.getSample(f).im, im, 0.5) << f;
    }
}
