#pragma once

class Fl_Window;

namespace ostrel {

// Shows the wait cursor over a window while a command computes, and the
// normal one again when the command's scope ends. A transform of a 4096 x 4096
// scan takes seconds; without it the window looks frozen.
class BusyCursor {
public:
    explicit BusyCursor(Fl_Window* window);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Whether a wait cursor is up now, and how many times one was put up.
    static bool isShown() { return depth > 0; }
    static unsigned timesShown() { return shownCount; }

private:
    Fl_Window* window;
    static int depth;
    static unsigned shownCount;
};

}  // namespace ostrel
