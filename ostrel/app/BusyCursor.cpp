#include "ostrel/app/BusyCursor.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace ostrel {

int BusyCursor::depth = 0;
unsigned BusyCursor::shownCount = 0;

// The command keeps the event loop from running until it ends, so the cursor
// request must be sent to the display now rather than at the next loop turn.
// Only the request queue is flushed: widgets are not redrawn in the middle of
// a command.
static void sendCursorNow()
{
#if !defined(_WIN32) && !defined(__APPLE__)
    if (fl_display != nullptr)
        XFlush(fl_display);
#endif
}

BusyCursor::BusyCursor(Fl_Window* shownOn) : window(shownOn)
{
    ++depth;
    ++shownCount;
    if (window != nullptr && window->shown()) {
        window->cursor(FL_CURSOR_WAIT);
        sendCursorNow();
    }
}

BusyCursor::~BusyCursor()
{
    --depth;
    if (window != nullptr && window->shown() && depth == 0) {
        window->cursor(FL_CURSOR_DEFAULT);
        sendCursorNow();
    }
}

}  // namespace ostrel
