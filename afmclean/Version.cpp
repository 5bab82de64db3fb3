#include "afmclean/Version.h"

#include "afm/Version.h"

// The project's one version number, as every program prints it.
const char* afmclean::version()
{
    return AFM_VERSION;
}
