#pragma once

#include <vector>

class Fl_Window;

// The pixels a shown window holds in the rectangle, as red, green, blue
// bytes row after row; empty when they cannot be read. Kept apart because
// the toolkit's drawing header brings the X11 macros (Button1...), which
// clash with the names of the form's components.
std::vector<unsigned char> ScreenPixels(Fl_Window* window, int x, int y, int width, int height);
// The same for a shown window of another program, by its X window number.
std::vector<unsigned char> WindowPixels(unsigned long window, int x, int y, int width, int height);
