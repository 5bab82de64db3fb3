#include "vanmoro/platform/TScrollBar.h"

#include "DetachedWidget.h"

#include <algorithm>
#include <cmath>

#include <FL/Fl_Scrollbar.H>

namespace vanmoro {

TScrollBar::TScrollBar(TComponent* Owner) : TControl(Owner, Detached<Fl_Scrollbar>(), true)
{
    Bar()->step(1);
    SetKind(sbHorizontal);
    SetRange(min_, max_);
}

Fl_Scrollbar* TScrollBar::Bar() const
{
    return static_cast<Fl_Scrollbar*>(Widget());
}

void TScrollBar::SetKind(TScrollBarKind kind)
{
    Bar()->type(kind == sbHorizontal ? FL_HORIZONTAL : FL_VERTICAL);
}

void TScrollBar::SetRange(int min, int max)
{
    min_ = min;
    max_ = std::max(min, max);
    const int position = Position();
    Bar()->bounds(min_, max_);
    SetPosition(position);
    UpdateThumb();
}

void TScrollBar::SetPosition(int position)
{
    Bar()->value(std::clamp(position, min_, max_));
}

int TScrollBar::Position() const
{
    return std::clamp(static_cast<int>(std::lround(Bar()->value())), min_, max_);
}

void TScrollBar::SetSmallChange(int change)
{
    smallChange_ = change;
    Bar()->linesize(change);
}

void TScrollBar::SetLargeChange(int change)
{
    largeChange_ = change;
    UpdateThumb();
}

void TScrollBar::SetPageSize(int size)
{
    pageSize_ = size;
    UpdateThumb();
}

// The toolkit steps a click beside the thumb by range * s / (1 - s), s being
// the thumb's share of the bar (and by at least the line size). The share is
// the page's; with no page it is chosen so that the step is LargeChange, a
// hair more so that the truncated step does not fall one short.
void TScrollBar::UpdateThumb()
{
    const double range = static_cast<double>(max_) - min_;
    if (range <= 0.0) {
        Bar()->slider_size(1.0);
        return;
    }
    const double page = pageSize_ > 0 ? pageSize_ : largeChange_ + 0.01;
    Bar()->slider_size(page / (range + page));
}

}  // namespace vanmoro
