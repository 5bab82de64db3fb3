/*
 * Ties a toolkit widget to its owner and its parent. The control keeps its bounds relative to the
 * parent and recomputes the widget's window position whenever the bounds or the parent change.
 */
#include "vanmoro/platform/TControl.h"

#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include "vanmoro/platform/AnsiText.h"
#include "vanmoro/platform/TWinControl.h"

namespace vanmoro {

TControl::TControl(TComponent* Owner, Fl_Widget* widget, bool windowed)
    : TComponent(Owner), widget_(widget), windowed_(windowed)
{
}

TControl::~TControl()
{
    // The widget must leave the parent's group before it is deleted.
    SetParent(nullptr);
    delete widget_;
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    // Without a parent the widget keeps its last place and font.
    if (!parent_)
        return;
    ApplyFont(parent_->FontSize());
    parent_->InsertControl(this);
    UpdatePlacement();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    UpdatePlacement();
}

void TControl::UpdatePlacement()
{
    // Under a form with a 25-pixel menu bar, a control with top 8 goes to y = 33.
    const int x = parent_ ? parent_->ClientOriginX() + left_ : left_;
    const int y = parent_ ? parent_->ClientOriginY() + top_ : top_;
    widget_->resize(x, y, width_, height_);
}

void TControl::SetCaption(const std::string& caption)
{
    caption_ = caption;
    // The converted text is a temporary, so the widget needs its own copy.
    widget_->copy_label(AnsiToUtf8(caption).c_str());
    widget_->redraw_label();
}

void TControl::SetTabOrder(int order)
{
    // An order set before the parent is kept in the control; there is nothing to rearrange yet.
    tabOrder_ = order;
    if (parent_)
        parent_->ArrangeChildren();
}

void TControl::ApplyFont(int size)
{
    widget_->labelsize(size);
}

}  // namespace vanmoro
