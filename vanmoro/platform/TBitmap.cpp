/*
 * Keeps an off-screen picture as packed RGB bytes, converting to and from TColor one pixel at a
 * time.
 */
#include "vanmoro/platform/TBitmap.h"

#include "vanmoro/platform/TCanvas.h"

namespace vanmoro {

TBitmap::TBitmap() : Canvas(new TCanvas(this)) {}

TBitmap::~TBitmap()
{
    delete Canvas;
}

void TBitmap::SetSize(int width, int height)
{
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    // Every byte is refilled, so any resize discards the picture.
    rgb_.assign(static_cast<size_t>(width_) * height_ * 3, 0xFF);
}

void TBitmap::Store(int x, int y, TColor color)
{
    // Callers check Contains first. At width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 3 =
    // 69.
    unsigned char* pixel = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    pixel[0] = RedOf(color);
    pixel[1] = GreenOf(color);
    pixel[2] = BlueOf(color);
}

TColor TBitmap::Load(int x, int y) const
{
    const unsigned char* pixel = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    return RGBToColor(pixel[0], pixel[1], pixel[2]);
}

}  // namespace vanmoro
