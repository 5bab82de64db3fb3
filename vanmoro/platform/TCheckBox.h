#pragma once

#include "vanmoro/platform/TControl.h"

class Fl_Widget;

namespace vanmoro {

enum TCheckBoxState { cbUnchecked,
                      cbChecked,
                      cbGrayed };

// A check box with three states. A user's click turns unchecked into
// checked, checked into unchecked and grayed into checked, then runs
// OnClick. A state set from code runs OnClick too, whenever it changes the
// state; so a handler that sets other boxes runs their handlers in turn.
class TCheckBox : public TControl {
public:
    explicit TCheckBox(TComponent* Owner);

    void SetState(TCheckBoxState state);
    TCheckBoxState State() const { return state_; }
    // Checked means the checked state only: a grayed box is not checked.
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    bool Checked() const { return state_ == cbChecked; }

    // What a mouse click on the box does.
    void UserClick();
    TNotifyEvent OnClick;

private:
    void ShowState();
    static void ClickThunk(Fl_Widget* widget, void* box);

    TCheckBoxState state_ = cbUnchecked;
    unsigned checkColor_;
};

}  // namespace vanmoro
