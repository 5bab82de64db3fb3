/*
 * Sends each drawing call to one of two targets: the bitmap when bitmap_ is set, otherwise the
 * form's window. Bitmap drawing is clipped pixel by pixel, while screen drawing is bracketed by
 * the form's BeginScreenDrawing and EndScreenDrawing.
 */
#include "vanmoro/platform/TCanvas.h"

#include <algorithm>

#include <FL/fl_draw.H>

#include "vanmoro/platform/TBitmap.h"
#include "vanmoro/platform/TForm.h"

namespace vanmoro {

void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (bitmap_) {
        if (bitmap_->Contains(x, y))
            bitmap_->Store(x, y, color);
        return;
    }
    if (!form_->BeginScreenDrawing())
        return;
    fl_color(RedOf(color), GreenOf(color), BlueOf(color));
    // Canvas coordinates start below the menu bar, window coordinates above it: with a 25-pixel
    // bar, y = 10 is drawn at 35.
    fl_point(x, y + form_->ClientOriginY());
    form_->EndScreenDrawing();
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (bitmap_ && bitmap_->Contains(x, y))
        return bitmap_->Load(x, y);
    return clBlack;
}

void TCanvas::Draw(int x, int y, const TBitmap* picture)
{
    // An empty picture has no pixel data to hand to the toolkit.
    if (!picture || picture->Width() == 0 || picture->Height() == 0)
        return;
    if (bitmap_)
        DrawOnBitmap(x, y, picture);
    else
        DrawOnScreen(x, y, picture);
}

void TCanvas::DrawOnBitmap(int x, int y, const TBitmap* picture)
{
    // Parts that fall outside the target are skipped, so x and y may be negative.
    for (int row = 0; row < picture->Height(); ++row)
        for (int column = 0; column < picture->Width(); ++column)
            if (bitmap_->Contains(x + column, y + row))
                bitmap_->Store(x + column, y + row, picture->Load(column, row));
}

void TCanvas::DrawOnScreen(int x, int y, const TBitmap* picture)
{
    if (!form_->BeginScreenDrawing())
        return;
    fl_draw_image(picture->Rgb(), x, y + form_->ClientOriginY(), picture->Width(), picture->Height(), 3);
    form_->EndScreenDrawing();
}

}  // namespace vanmoro
