/*
 * Reads window pixels back as packed RGB bytes, through FLTK for this program's windows and
 * through Xlib for a bare X window number.
 */
#include "ScreenGrab.h"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

std::vector<unsigned char> ScreenPixels(Fl_Window* window, int x, int y, int width, int height)
{
    // fl_read_image reads from the current window, so this must come first.
    window->make_current();
    unsigned char* pixels = fl_read_image(nullptr, x, y, width, height);
    if (!pixels)
        return {};
    // FLTK allocates the buffer with new[]; the caller must release it.
    std::vector<unsigned char> copy(pixels, pixels + static_cast<size_t>(width) * height * 3);
    delete[] pixels;
    return copy;
}

std::vector<unsigned char> WindowPixels(unsigned long window, int x, int y, int width, int height)
{
    // fl_display is unset until FLTK connects, and no window may have been shown yet.
    fl_open_display();
    XImage* image = XGetImage(fl_display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            // The mask's trailing zeros give the shift: with red mask 0xFF0000, pixel 0x123456 is
            // shifted by 16 and yields 0x12.
            pixels.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask)));
            pixels.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask)));
            pixels.push_back(static_cast<unsigned char>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
        }
    }
    XDestroyImage(image);
    return pixels;
}
