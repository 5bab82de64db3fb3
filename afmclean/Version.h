#pragma once

namespace afmclean {

// The program's version, as the build states it.
const char* version();

}  // namespace afmclean
