#pragma once

#include "vanmoro/platform/TControl.h"

class Fl_Widget;

namespace vanmoro {

// A push button; pressing it runs OnClick.
class TButton : public TControl {
public:
    explicit TButton(TComponent* Owner);

    // What a press does: runs OnClick.
    void Click();
    TNotifyEvent OnClick;

private:
    static void PressThunk(Fl_Widget* widget, void* button);
};

}  // namespace vanmoro
