// Built with plain char unsigned: fftr() must still be the inverse transform.
#include <gtest/gtest.h>

#include "vanmoro/signal/Signal1D.h"

using namespace vanmoro;

TEST(VanmoroSignalTransform, InverseStaysInverseWhereCharIsUnsigned)
{
    static_assert(static_cast<char>(-1) > 0, "this test is built with -funsigned-char");
    Signal1D s(2);
    s.setSample(0, ComplexF(1.0f, 0.0f));
    s.setSample(1, ComplexF(3.0f, 0.0f));
    s.fft();
    EXPECT_EQ(s.getSample(0).re, 4.0f);
    EXPECT_EQ(s.getSample(1).re, -2.0f);
    s.fftr();
    EXPECT_EQ(s.getSample(0).re, 1.0f);
    EXPECT_EQ(s.getSample(1).re, 3.0f);
}
