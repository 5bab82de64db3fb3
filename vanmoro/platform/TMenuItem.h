#pragma once

#include <string>
#include <vector>

#include "vanmoro/platform/TComponent.h"

namespace vanmoro {

class TMainMenu;

// An entry of a menu, or a menu of entries. The caption "-" makes a separator.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* Owner);
    ~TMenuItem() override;

    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }
    bool IsSeparator() const { return caption_ == "-"; }

    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Item(int index) const { return items_[index]; }
    TMenuItem* Parent() const { return parent_; }

    // What choosing the entry does: runs OnClick.
    void Click();
    TNotifyEvent OnClick;

private:
    friend class TMainMenu;
    void Remove(TMenuItem* item);
    void Changed();

    std::string caption_;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TMainMenu* menu_ = nullptr;
};

}  // namespace vanmoro
