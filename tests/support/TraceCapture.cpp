/*
 * Swaps the trace target for one that appends to a string, and restores the previous one exactly
 * once, at text() or destruction, whichever comes first.
 */
#include "tests/support/TraceCapture.h"

namespace {

void append(void* context, const char* text, std::size_t length)
{
    static_cast<std::string*>(context)->append(text, length);
}

}  // namespace

TraceCapture::TraceCapture() : previous(ostrel::setTraceTarget({append, &captured}))
{
}

TraceCapture::~TraceCapture()
{
    finish();
}

std::string TraceCapture::text()
{
    finish();
    return captured;
}

void TraceCapture::finish()
{
    if (!capturing)
        return;
    ostrel::setTraceTarget(previous);
    capturing = false;
}
