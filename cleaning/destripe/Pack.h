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

}  // namespace cleaning
