#include "afmclean/Version.h"

// AFMCLEAN_VERSION comes from the build (afmclean/CMakeLists.txt).
const char* afmclean::version()
{
    return AFMCLEAN_VERSION;
}
