#pragma once

#include <string>

#include "ostrel/images/Trace.h"

// Every progress line Ostrel traces while the object lives; the lines went
// to whatever sink was in place before, which is put back afterwards.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Ends the capture and returns what was traced.
    std::string text();

private:
    void finish();
    ostrel::TraceTarget previous;
    bool capturing = true;
    std::string captured;
};

// No progress lines while the object lives: for loops that would trace the
// same lines a thousand times.
class QuietTrace {
public:
    QuietTrace() : previous(ostrel::setTraceTarget(ostrel::NO_TRACE)) {}
    ~QuietTrace() { ostrel::setTraceTarget(previous); }
    QuietTrace(const QuietTrace&) = delete;
    QuietTrace& operator=(const QuietTrace&) = delete;

private:
    ostrel::TraceTarget previous;
};
