#include "vanmoro/platform/TWinControl.h"

#include <algorithm>

#include <FL/Fl_Group.H>

namespace vanmoro {

TWinControl::TWinControl(TComponent* Owner, Fl_Group* group)
    : TControl(Owner, group, true), group_(group)
{
    group_->end();
}

TWinControl::~TWinControl()
{
    // The children's widgets belong to their own controls, not to this group.
    for (TControl* control : controls_) {
        group_->remove(control->Widget());
        Unparent(control);
    }
    controls_.clear();
}

int TWinControl::ClientOriginX() const
{
    return Widget()->x();
}

int TWinControl::ClientOriginY() const
{
    return Widget()->y();
}

void TWinControl::UpdatePlacement()
{
    TControl::UpdatePlacement();
    for (TControl* control : controls_)
        control->UpdatePlacement();
}

void TWinControl::InsertControl(TControl* control)
{
    controls_.push_back(control);
    group_->add(control->Widget());
    ArrangeChildren();
}

void TWinControl::RemoveControl(TControl* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    group_->remove(control->Widget());
}

// Graphic controls first (drawn below), in the order they were placed; then
// the windowed ones by tab order. The toolkit moves the focus and draws in
// the order of the group's children.
void TWinControl::ArrangeChildren()
{
    std::vector<TControl*> order = controls_;
    std::stable_sort(order.begin(), order.end(), [](const TControl* a, const TControl* b) {
        if (a->IsWindowed() != b->IsWindowed())
            return !a->IsWindowed();
        return a->IsWindowed() && a->TabOrder() < b->TabOrder();
    });
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        group_->insert(*order[i]->Widget(), i);
}

}  // namespace vanmoro
