#pragma once

#include "vanmoro/platform/TControl.h"

class Fl_Scrollbar;

namespace vanmoro {

enum TScrollBarKind { sbHorizontal,
                      sbVertical };

// A scroll bar over the whole numbers Min..Max. The arrows move the
// position by SmallChange, a click beside the thumb by LargeChange.
class TScrollBar : public TControl {
public:
    explicit TScrollBar(TComponent* Owner);

    void SetKind(TScrollBarKind kind);
    void SetRange(int min, int max);
    int Min() const { return min_; }
    int Max() const { return max_; }
    // Kept within Min..Max.
    void SetPosition(int position);
    int Position() const;
    void SetSmallChange(int change);
    int SmallChange() const { return smallChange_; }
    void SetLargeChange(int change);
    int LargeChange() const { return largeChange_; }
    // The part of the range one page shows; 0: no page, a thumb of the least size.
    void SetPageSize(int size);
    int PageSize() const { return pageSize_; }

private:
    Fl_Scrollbar* Bar() const;
    void UpdateThumb();

    int min_ = 0;
    int max_ = 100;
    int smallChange_ = 1;
    int largeChange_ = 1;
    int pageSize_ = 0;
};

}  // namespace vanmoro
