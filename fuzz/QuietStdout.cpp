// Linked into the targets whose readers trace every load: no progress lines,
// so that the fuzzer's own report stays readable and no time goes to them.
#include "ostrel/images/Trace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ostrel::setTraceTarget(ostrel::NO_TRACE);
    return 0;
}
