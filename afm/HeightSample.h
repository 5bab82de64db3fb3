#pragma once

#include <cstdint>

namespace afm {

// A whole height as the signed 16-bit sample an AFM file holds: a value
// beyond -32768..32767 is held at the nearer end of the range, so that a
// deep pit stays a pit; NaN gives 0. Each value that had to be held adds
// one to *clipped when clipped is given.
std::int16_t saturatedHeight(double whole, unsigned* clipped = nullptr);

}  // namespace afm
