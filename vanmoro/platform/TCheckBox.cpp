#include "vanmoro/platform/TCheckBox.h"

#include "DetachedWidget.h"

#include <FL/Fl_Check_Button.H>

namespace vanmoro {

TCheckBox::TCheckBox(TComponent* Owner) : TControl(Owner, Detached<Fl_Check_Button>(), true)
{
    Widget()->callback(ClickThunk, this);
    checkColor_ = Widget()->selection_color();
}

void TCheckBox::SetState(TCheckBoxState state)
{
    if (state == state_)
        return;
    state_ = state;
    ShowState();
    if (OnClick)
        OnClick(this);
}

void TCheckBox::UserClick()
{
    SetState(state_ == cbChecked ? cbUnchecked : cbChecked);
}

// The toolkit's box has two states: grayed shows as a dimmed check mark.
void TCheckBox::ShowState()
{
    auto* box = static_cast<Fl_Check_Button*>(Widget());
    box->value(state_ != cbUnchecked);
    box->selection_color(state_ == cbGrayed ? FL_INACTIVE_COLOR : checkColor_);
    box->redraw();
}

// The toolkit has already flipped its own value; the box's state decides.
void TCheckBox::ClickThunk(Fl_Widget*, void* box)
{
    static_cast<TCheckBox*>(box)->UserClick();
}

}  // namespace vanmoro
