#pragma once

#include "vanmoro/platform/TColor.h"
#include "vanmoro/platform/TObject.h"

namespace vanmoro {

class TBitmap;
class TForm;

// A drawing surface: either a bitmap's pixels or a form's client area on
// the screen. Drawing on a form that is not shown does nothing; drawing on
// a shown form reaches the screen at once, as it does outside of painting.
class TCanvas : public TObject {
public:
    explicit TCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
    explicit TCanvas(TForm* form) : form_(form) {}

    // Pixels outside the surface are ignored.
    void SetPixel(int x, int y, TColor color);
    // The colour of a bitmap's pixel; clBlack outside it or on a form.
    TColor Pixel(int x, int y) const;
    // Copies picture with its top-left corner at (x, y).
    void Draw(int x, int y, const TBitmap* picture);

private:
    void DrawOnBitmap(int x, int y, const TBitmap* picture);
    void DrawOnScreen(int x, int y, const TBitmap* picture);

    TBitmap* bitmap_ = nullptr;
    TForm* form_ = nullptr;
};

}  // namespace vanmoro
