#pragma once

namespace vanmoro {

// A single-precision complex sample. Every operation works out its two parts
// in double precision and rounds each part once to float: the products of two
// floats are exact in double, so a product's real part re*b.re - im*b.im is
// rounded twice only through that one subtraction in double, never through a
// float product first. The transform's results depend on this, bit for bit.
struct ComplexF {
    float re;
    float im;

    ComplexF() : re(0.0f), im(0.0f) {}
    ComplexF(float re, float im) : re(re), im(im) {}

    ComplexF operator+(ComplexF b) const
    {
        return ComplexF(static_cast<float>(static_cast<double>(re) + b.re),
                        static_cast<float>(static_cast<double>(im) + b.im));
    }
    ComplexF operator-(ComplexF b) const
    {
        return ComplexF(static_cast<float>(static_cast<double>(re) - b.re),
                        static_cast<float>(static_cast<double>(im) - b.im));
    }
    ComplexF operator*(ComplexF b) const
    {
        const double ar = re, ai = im, br = b.re, bi = b.im;
        return ComplexF(static_cast<float>(ar * br - ai * bi), static_cast<float>(ar * bi + ai * br));
    }
    ComplexF operator/(float d) const
    {
        return ComplexF(static_cast<float>(static_cast<double>(re) / d),
                        static_cast<float>(static_cast<double>(im) / d));
    }
    void setZero()
    {
        re = 0.0f;
        im = 0.0f;
    }
};

}  // namespace vanmoro
