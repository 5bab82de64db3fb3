#pragma once

#include <memory>
#include <vector>

#include "vanmoro/platform/TColor.h"
#include "vanmoro/platform/TObject.h"

namespace vanmoro {

class TCanvas;

// An off-screen picture of Width x Height pixels, drawn through its canvas.
// A new or resized bitmap is white.
class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    TCanvas* const Canvas;

    // Three bytes per pixel, red, green, blue, row after row: what the
    // toolkit draws from.
    const unsigned char* Rgb() const { return rgb_.data(); }

private:
    friend class TCanvas;
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    void Store(int x, int y, TColor color);
    TColor Load(int x, int y) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> rgb_;
};

}  // namespace vanmoro
