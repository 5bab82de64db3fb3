// Linked into the targets whose readers trace every load on the standard
// output: the trace goes to /dev/null so that the fuzzer's own report stays readable.
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::perror("stdout");
    return 0;
}
