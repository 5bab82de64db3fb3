#pragma once

#include <iosfwd>

namespace ostrel {

// One sample of a signal or one bin of its spectrum, in double precision.
// The operations are the plain formulas: no special handling of zero,
// infinity or NaN, and no scaling in the modulus.
class Complex {
public:
    Complex() : re(0.0), im(0.0) {}
    Complex(double re, double im) : re(re), im(im) {}
    Complex(const Complex& c) = default;
    ~Complex() = default;

    Complex operator+(Complex b) const { return Complex(re + b.re, im + b.im); }
    Complex operator-(Complex b) const { return Complex(re - b.re, im - b.im); }
    Complex operator*(Complex b) const { return Complex(re * b.re - im * b.im, re * b.im + im * b.re); }
    Complex operator/(double d) const { return Complex(re / d, im / d); }

    // Yields a copy of the new value, not a reference to this one.
    Complex operator=(Complex c)
    {
        re = c.re;
        im = c.im;
        return *this;
    }

    void setZero()
    {
        re = 0.0;
        im = 0.0;
    }

    double modulus() const;

    double re;
    double im;
};

// Text form "re+iim" and a newline, default double formatting; flushes.
std::ostream& operator<<(std::ostream& out, Complex c);
// Reads re then im, separated by white space.
std::istream& operator>>(std::istream& in, Complex& c);

}  // namespace ostrel
