#include "ostrel/app/Imgwidget.h"

#include <cstdio>

#include <FL/fl_draw.H>

#include "ostrel/images/ImageGray.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

Imgwidget::Imgwidget(int x, int y, int w, int h, const char* /*label*/) : Fl_Box(x, y, w, h), image(nullptr)
{
}

Imgwidget::~Imgwidget()
{
    delete image;
}

void Imgwidget::releasePicture()
{
    delete image;
    image = nullptr;
}

// The parent group draws the background of the area at the next redraw.
void Imgwidget::clearImage()
{
    const bool hadPicture = image != nullptr;
    releasePicture();
    if (hadPicture && parent() != nullptr)
        parent()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
}

void Imgwidget::setPicture(ImageGray* picture)
{
    delete image;
    image = picture;
}

void Imgwidget::draw()
{
    trace("Imgwidget::draw() \n");
    if (image == nullptr)
        return;
    // The resampled picture replaces the old one, so a redraw at an unchanged
    // size draws it as it is.
    if (image->getWidth() != w() || image->getHeight() != h())
        image->rescale(w(), h());
    drawRows();
    trace("void Imgwidget::draw() : ok \n");
}

// One strip one pixel high per row. A picture that could not be brought to
// the view's size (a view of no width or height, or no memory) is not drawn:
// its rows would not cover the rectangle, or not exist.
void Imgwidget::drawRows()
{
    if (image->getWidth() != w() || image->getHeight() != h() || !image->hasRows())
        return;
    for (int i = 0; i < h(); ++i)
        fl_draw_image_mono(image->getRow(i), x(), y() + i, w(), 1, 1, 0);
}

}  // namespace ostrel
