#pragma once

#include <vector>

#include "vanmoro/platform/TControl.h"

class Fl_Group;

namespace vanmoro {

// A control that holds other controls: the form itself, a group box.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    // Where this control's client area starts, in window coordinates.
    virtual int ClientOriginX() const;
    virtual int ClientOriginY() const;
    // Height of the font the children take (the "ParentFont" rule).
    int FontSize() const { return fontSize_; }

    void UpdatePlacement() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Control(int index) const { return controls_[index]; }

protected:
    TWinControl(TComponent* Owner, Fl_Group* group);
    void SetFontSize(int size) { fontSize_ = size; }
    Fl_Group* Group() const { return group_; }

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // Puts the widgets in the group in the order the focus moves through them.
    void ArrangeChildren();

    Fl_Group* group_;
    std::vector<TControl*> controls_;
    int fontSize_ = 11;
};

}  // namespace vanmoro
