#pragma once

#include <cstddef>
#include <cstring>

namespace cleaning {

// A few doubles worked on at once (a GCC and Clang vector type): four where
// the build has AVX, two with the SSE2 every x86-64 has (a vector wider than
// the machine's registers is split by the compiler into slow pieces through
// memory). Every operation on them is the IEEE operation on each element, as
// scalar code would do it (the library is built without contraction into
// fused multiply-adds), so what is worked out PACK at a time has the same
// bits as one at a time, on every processor and whatever the width.
#if defined(__AVX__)
constexpr std::size_t PACK = 4;
#else
constexpr std::size_t PACK = 2;
#endif
typedef double Pack __attribute__((vector_size(PACK * sizeof(double))));
typedef long long PackBits __attribute__((vector_size(PACK * sizeof(long long))));
typedef float FloatPack __attribute__((vector_size(PACK * sizeof(float))));

// Taken and given by reference: a vector passed by value is passed
// differently with and without vector units.
inline void loadPack(Pack& v, const double* p) { std::memcpy(&v, p, sizeof v); }

inline void storePack(double* p, const Pack& v) { std::memcpy(p, &v, sizeof v); }

// out[j] = z[j] - (level + along[j]) for j < n, a pack at a time (the same
// operations, the same bits): a row less its plane, the plane's level on the
// row and its part along it given. out may be z.
inline void lessLevelAndAlong(const double* z, const double* along, std::size_t n, double level, double* out)
{
    Pack levels;  // (not 0 + level, which would turn a -0 to +0)
    for (std::size_t k = 0; k < PACK; ++k)
        levels[k] = level;
    std::size_t j = 0;
    for (; j + PACK <= n; j += PACK) {
        Pack v, x;
        loadPack(v, z + j);
        loadPack(x, along + j);
        storePack(out + j, v - (levels + x));
    }
    for (; j < n; ++j)
        out[j] = z[j] - (level + along[j]);
}

}  // namespace cleaning
