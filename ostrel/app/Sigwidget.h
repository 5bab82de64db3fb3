#pragma once

#include "ostrel/app/Imgwidget.h"

namespace ostrel {

class ImageAFM;
class ImageGray;
class Signal1D;

// A view that owns the signal whose picture it shows, with the size of the
// image that signal came from (needed to turn the samples back into rows).
class Sigwidget : public Imgwidget {
public:
    Sigwidget(int x, int y, int w, int h, const char* label);
    ~Sigwidget();

    // Releases the picture and holds a new signal of the heights; the signal
    // refers to img, which the caller keeps and releases.
    void setSignal(ImageAFM& img);
    // Releases the picture and holds a new signal of the grey levels.
    void setSignal(ImageGray& img);
    // Takes ownership of s (which may be null); the picture stays as it is.
    void setSignal(Signal1D* s);

    // Rebuild the picture from the signal and show the view: the real parts
    // clamped to 0..255, or stretched from their minimum..maximum onto it.
    // Both need a signal.
    void showSignal();
    void showSignalStretched();

    // Whether the view shows its signal stretched; false without a picture.
    bool showsStretched() const { return picture() != nullptr && stretched; }
    // A new picture of the signal at the full size of its image, made as the
    // view's own one was (clamped when the view shows none); the caller owns it.
    ImageGray* shownPicture() const;

    Signal1D* getSignal() const { return signal; }
    int getImgWidth() const { return imgWidth; }
    int getImgHeight() const { return imgHeight; }
    void setImageSize(int width, int height);

private:
    void showPicture(ImageGray* picture);

    Signal1D* signal;
    int imgWidth;
    int imgHeight;
    bool stretched = false;
};

}  // namespace ostrel
