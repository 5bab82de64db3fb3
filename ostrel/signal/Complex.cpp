/*
 * Computes a sample's magnitude and moves samples through text streams.
 */
#include "ostrel/signal/Complex.h"

#include <cmath>
#include <istream>
#include <ostream>

namespace ostrel {

double Complex::modulus() const
{
    return std::sqrt(re * re + im * im);
}

std::ostream& operator<<(std::ostream& out, Complex c)
{
    return out << c.re << "+i" << c.im << std::endl;
}

std::istream& operator>>(std::istream& in, Complex& c)
{
    // If reading re fails, im keeps its old value.
    return in >> c.re >> c.im;
}

}  // namespace ostrel
