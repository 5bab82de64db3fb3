/*
 * Routes a press of the toolkit button to OnClick: the widget's callback carries the TButton
 * pointer, which PressThunk casts back.
 */
#include "vanmoro/platform/TButton.h"

#include "DetachedWidget.h"

#include <FL/Fl_Button.H>

namespace vanmoro {

TButton::TButton(TComponent* Owner) : TControl(Owner, Detached<Fl_Button>(), true)
{
    Widget()->callback(PressThunk, this);
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TButton::PressThunk(Fl_Widget*, void* button)
{
    static_cast<TButton*>(button)->Click();
}

}  // namespace vanmoro
