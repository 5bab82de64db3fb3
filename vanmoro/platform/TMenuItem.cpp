/*
 * Keeps parent links and child lists of a menu tree in step, and asks the menu at the root to
 * rebuild after a change.
 */
#include "vanmoro/platform/TMenuItem.h"

#include <algorithm>

#include "vanmoro/platform/TMainMenu.h"

namespace vanmoro {

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner) {}

TMenuItem::~TMenuItem()
{
    for (TMenuItem* item : items_)
        item->parent_ = nullptr;
    if (parent_)
        parent_->Remove(this);
}

void TMenuItem::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Changed();
}

void TMenuItem::Add(TMenuItem* item)
{
    // Leaving the old parent first keeps the item in one list; adding it again to the same parent
    // moves it last.
    if (item->parent_)
        item->parent_->Remove(item);
    item->parent_ = this;
    items_.push_back(item);
    Changed();
}

void TMenuItem::Remove(TMenuItem* item)
{
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    item->parent_ = nullptr;
    Changed();
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

void TMenuItem::Changed()
{
    const TMenuItem* root = this;
    while (root->parent_)
        root = root->parent_;
    // A tree whose root has no menu rebuilds nothing.
    if (root->menu_)
        root->menu_->Rebuild();
}

}  // namespace vanmoro
