#pragma once

#include <string>

#include "vanmoro/platform/TButton.h"
#include "vanmoro/platform/TComponent.h"
#include "vanmoro/platform/TWinControl.h"

namespace vanmoro {

// Places a new control of the form description: owned by the form, inside
// parent, at the position and size the description gives.
template <class Control>
Control* Place(TComponent* owner, TWinControl* parent, int left, int top, int width, int height)
{
    Control* control = new Control(owner);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// A push button of the usual 75 x 25.
inline TButton* PlaceButton(TComponent* owner, TWinControl* parent, int left, int top, const std::string& caption,
                            int tabOrder)
{
    TButton* button = Place<TButton>(owner, parent, left, top, 75, 25);
    button->SetCaption(caption);
    button->SetTabOrder(tabOrder);
    return button;
}

}  // namespace vanmoro
