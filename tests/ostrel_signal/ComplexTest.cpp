/*
 * Checks the complex number type the transforms are built on, from its arithmetic to its stream
 * operators. Finite results are compared with exact equality, because the operands are chosen so
 * that doubles hold the answers without rounding; infinities and NaN go through predicates
 * instead. Each test builds its own values, so none depends on another having run.
 */
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "ostrel/signal/Complex.h"

using namespace ostrel;

namespace {
std::string textOf(Complex c)
{
    std::ostringstream out;
    out << c;
    return out.str();
}
}  // namespace

TEST(Complex, ArithmeticFollowsTheFormulas)
{
    struct Case {
        const char* what;
        Complex result;
        double re, im;
    };
    const Complex a(1, 2), b(3, 4);
    // By hand, (1+2i)(3+4i) has real part 3 - 8 = -5 and imaginary part 4 + 6 = 10.
    const Case cases[] = {
        {"product", a * b, -5, 10},
        {"difference", a - b, -2, -2},
        {"sum", a + b, 4, 6},
        {"quotient by a real", b / 2.0, 1.5, 2},
        {"product, operands swapped", b * a, -5, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.re, c.re) << c.what;
        EXPECT_EQ(c.result.im, c.im) << c.what;
    }
    EXPECT_EQ(a.re, 1.0);  // operands unchanged
    EXPECT_EQ(b.im, 4.0);
    EXPECT_EQ(Complex(3, 4).modulus(), 5.0);
}

TEST(Complex, DivisionByZeroGivesInfinitiesAndNaN)
{
    Complex ones = Complex(1, 1) / 0.0;
    EXPECT_TRUE(std::isinf(ones.re) && ones.re > 0);
    EXPECT_TRUE(std::isinf(ones.im) && ones.im > 0);
    // 0/0 is NaN in both parts, and NaN compares unequal even to itself, so only isnan can check
    // it.
    Complex zeros = Complex(0, 0) / 0.0;
    EXPECT_TRUE(std::isnan(zeros.re));
    EXPECT_TRUE(std::isnan(zeros.im));
}

TEST(Complex, AssignmentYieldsASeparateCopy)
{
    Complex a, b(2.5, -3);
    Complex yielded = (a = b);
    yielded.re = 99;
    EXPECT_EQ(a.re, 2.5);
    EXPECT_EQ(a.im, -3.0);
    Complex c(1, 1);
    c.setZero();
    EXPECT_EQ(c.re, 0.0);
    EXPECT_EQ(c.im, 0.0);
}

TEST(Complex, TextFormKeepsTheSignAfterPlusI)
{
    struct Case {
        Complex value;
        const char* text;
    };
    Complex zeroed(5, 5);
    zeroed.setZero();
    const Case cases[] = {{Complex(1.5, -2), "1.5+i-2\n"},
                          {Complex(), "0+i0\n"},
                          {zeroed, "0+i0\n"},
                          {Complex(1.0 / 3.0, 1e-7), "0.333333+i1e-07\n"}};
    for (const Case& c : cases)
        EXPECT_EQ(textOf(c.value), c.text);
}

TEST(Complex, ReadsRealThenImaginaryPart)
{
    // Mixed spaces, tabs and newlines must all separate numbers. The last number ends at the end
    // of the text, which sets eof but not fail.
    std::istringstream in("2.5 -1\n  7\t8");
    Complex a, b;
    in >> a >> b;
    EXPECT_EQ(a.re, 2.5);
    EXPECT_EQ(a.im, -1.0);
    EXPECT_EQ(b.re, 7.0);
    EXPECT_EQ(b.im, 8.0);
    EXPECT_FALSE(in.fail());
}
