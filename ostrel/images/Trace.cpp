/*
 * Formats printf-style text and passes it to one current sink shared by all callers, which is the
 * standard output until setTraceTarget replaces it.
 */
#include "ostrel/images/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ostrel {

namespace {

void writeToStandardOutput(void*, const char* text, std::size_t length)
{
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

TraceTarget current = {writeToStandardOutput, nullptr};

}  // namespace

TraceTarget standardOutputTrace()
{
    return {writeToStandardOutput, nullptr};
}

// Passing the returned target back in later restores the former sink.
TraceTarget setTraceTarget(TraceTarget target)
{
    const TraceTarget previous = current;
    current = target;
    return previous;
}

void trace(const char* format, ...)
{
    if (current.sink == nullptr)
        return;
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, which each way out
    // from here must end.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // The length leaves out the terminating zero: 255 characters still fit, 256 go to the large
    // buffer.
    if (static_cast<std::size_t>(length) < sizeof small) {
        va_end(again);
        current.sink(current.context, small, static_cast<std::size_t>(length));
        return;
    }
    // A path longer than the small buffer: format once more into one that fits.
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    current.sink(current.context, large.data(), static_cast<std::size_t>(length));
}

}  // namespace ostrel
