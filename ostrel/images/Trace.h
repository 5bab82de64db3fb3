#pragma once

#include <cstddef>

namespace ostrel {

// Ostrel's progress lines ("... loading new image\n") all go through trace(),
// formatted as printf formats them, to one replaceable sink: the standard
// output by default, flushed after each call so that a log shows every line
// when it happens.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives the text of one trace call (no terminating zero needed).
using TraceSink = void (*)(void* context, const char* text, std::size_t length);

// Sends the following lines to sink with context; a null sink drops them
// (nothing is formatted). Returns the sink and context that were in place.
struct TraceTarget {
    TraceSink sink;
    void* context;
};
TraceTarget setTraceTarget(TraceTarget target);

// The standard output, and the sink that drops every line.
TraceTarget standardOutputTrace();
constexpr TraceTarget NO_TRACE = {nullptr, nullptr};

}  // namespace ostrel
