/*
 * Turns the owned signal into a new grey picture on each show call, so the signal and the image
 * size must be set before it.
 */
#include "ostrel/app/Sigwidget.h"

#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/signal/Signal1D.h"

namespace ostrel {

Sigwidget::Sigwidget(int x, int y, int w, int h, const char* label)
    : Imgwidget(x, y, w, h, label), signal(nullptr), imgWidth(0), imgHeight(0)
{
}

Sigwidget::~Sigwidget()
{
    delete signal;
}

void Sigwidget::setSignal(ImageAFM& img)
{
    clearImage();
    setSignal(new Signal1D(img));
}

void Sigwidget::setSignal(ImageGray& img)
{
    clearImage();
    setSignal(new Signal1D(img));
}

void Sigwidget::setSignal(Signal1D* s)
{
    // Handing back the signal already held must not delete it, or the view would keep a dangling
    // pointer.
    if (s == signal)
        return;
    delete signal;
    signal = s;
}

void Sigwidget::setImageSize(int width, int height)
{
    imgWidth = width;
    imgHeight = height;
}

ImageGray* Sigwidget::shownPicture() const
{
    // Built anew from the signal because draw() may have rescaled the held picture to the view's
    // size.
    return showsStretched() ? signal->getImageStretched(imgWidth, imgHeight) : signal->getImage(imgWidth, imgHeight);
}

void Sigwidget::showSignal()
{
    stretched = false;
    // Freeing the old picture before building the new one avoids holding both in memory at once.
    releasePicture();
    showPicture(signal->getImage(imgWidth, imgHeight));
}

void Sigwidget::showSignalStretched()
{
    stretched = true;
    releasePicture();
    showPicture(signal->getImageStretched(imgWidth, imgHeight));
}

// The first picture also makes the view visible; it stays visible after.
void Sigwidget::showPicture(ImageGray* picture)
{
    setPicture(picture);
    redraw();
    show();
}

}  // namespace ostrel
