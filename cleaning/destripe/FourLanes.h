#pragma once

#include <cstddef>
#include <cstring>

namespace cleaning {

// Four doubles worked on at once (a GCC and Clang vector type; without vector
// units the compiler does it element by element). Every operation on them is
// the IEEE operation on each element, as scalar code would do it (the library
// is built without contraction into fused multiply-adds), so what is worked
// out four at a time has the same bits as one at a time, on every processor.
typedef double Four __attribute__((vector_size(32)));
typedef long long FourBits __attribute__((vector_size(32)));
constexpr std::size_t LANES = 4;

// Taken and given by reference: a vector passed by value would be passed
// differently with and without vector units.
inline void loadFour(Four& v, const double* p) { std::memcpy(&v, p, sizeof v); }

inline void storeFour(double* p, const Four& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace cleaning
