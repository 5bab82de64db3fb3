#pragma once

#include <FL/Fl_Box.H>

namespace ostrel {

class ImageGray;

// A toolkit box that fills its rectangle with one grey picture, resampled to
// the box's size when the two differ. It draws no frame, label or background.
class Imgwidget : public Fl_Box {
public:
    // The label is not used: a view never shows one.
    Imgwidget(int x, int y, int w, int h, const char* label);
    ~Imgwidget();
    Imgwidget(const Imgwidget&) = delete;
    Imgwidget& operator=(const Imgwidget&) = delete;

    void draw() override;

    // Releases the picture and has the view's rectangle redrawn with what
    // lies under it, since the view itself draws nothing without a picture.
    void clearImage();

    // The picture drawn, as last resampled; null when there is none.
    const ImageGray* picture() const { return image; }

protected:
    // Takes ownership of picture, releasing the one held.
    void setPicture(ImageGray* picture);
    // Releases the picture, for one that replaces it at once.
    void releasePicture();

private:
    void drawRows();

    ImageGray* image;
};

}  // namespace ostrel
