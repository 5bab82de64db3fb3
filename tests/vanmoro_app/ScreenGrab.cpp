#include "ScreenGrab.h"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

std::vector<unsigned char> ScreenPixels(Fl_Window* window, int x, int y, int width, int height)
{
    window->make_current();
    unsigned char* pixels = fl_read_image(nullptr, x, y, width, height);
    if (!pixels)
        return {};
    std::vector<unsigned char> copy(pixels, pixels + static_cast<size_t>(width) * height * 3);
    delete[] pixels;
    return copy;
}
