#pragma once

#include <string>

#include "vanmoro/platform/TComponent.h"

class Fl_Widget;

namespace vanmoro {

class TWinControl;

// A visible control: a toolkit widget placed in its parent's client area.
// Positions are relative to the parent, as in a form description; the
// toolkit wants them relative to the window, so the control works them out.
class TControl : public TComponent {
public:
    ~TControl() override;

    void SetParent(TWinControl* parent);
    TWinControl* Parent() const { return parent_; }

    void SetBounds(int left, int top, int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The caption in the source code page; the widget shows it in UTF-8.
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }

    // Windowed controls take the focus in this order within their parent;
    // graphic controls (labels) have none and stay below the windowed ones.
    void SetTabOrder(int order);
    int TabOrder() const { return tabOrder_; }
    bool IsWindowed() const { return windowed_; }

    Fl_Widget* Widget() const { return widget_; }

    // Places the widget again after the parent moved.
    virtual void UpdatePlacement();

protected:
    // The control owns widget; windowed says whether it takes the focus.
    TControl(TComponent* Owner, Fl_Widget* widget, bool windowed);
    virtual void ApplyFont(int size);

    // Builds a widget outside any toolkit group, so that placing it is the
    // control's business and nothing is added to the group being built.
    template <class Widget>
    static Widget* Detached();

private:
    friend class TWinControl;
    static void Unparent(TControl* control) { control->parent_ = nullptr; }

    Fl_Widget* widget_;
    TWinControl* parent_ = nullptr;
    std::string caption_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    int tabOrder_ = -1;
    bool windowed_;
};

}  // namespace vanmoro
