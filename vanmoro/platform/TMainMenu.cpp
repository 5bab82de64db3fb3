#include "vanmoro/platform/TMainMenu.h"

#include <cstring>

#include <FL/Fl_Menu_Bar.H>

#include "vanmoro/platform/AnsiText.h"
#include "vanmoro/platform/TForm.h"
#include "vanmoro/platform/TMenuItem.h"

namespace vanmoro {

TMainMenu::TMainMenu(TComponent* Owner) : TComponent(Owner), Items(new TMenuItem(nullptr))
{
    Items->menu_ = this;
}

TMainMenu::~TMainMenu()
{
    if (form_)
        form_->SetMenu(nullptr);
    Items->menu_ = nullptr;
    Items->Free();
}

void TMainMenu::AttachTo(TForm* form, Fl_Menu_Bar* bar)
{
    form_ = form;
    bar_ = bar;
    Rebuild();
}

void TMainMenu::Detach()
{
    if (bar_)
        bar_->menu(nullptr);
    bar_ = nullptr;
    form_ = nullptr;
}

// The toolkit's menu table: each menu is a submenu entry followed by its
// entries and an empty terminator; a separator is not an entry but a line
// drawn under the entry before it.
void TMainMenu::Rebuild()
{
    if (!bar_)
        return;
    table_.clear();
    labels_.clear();
    for (int i = 0; i < Items->Count(); ++i)
        AppendItem(Items->Item(i));
    table_.push_back(Fl_Menu_Item{});
    bar_->menu(table_.data());
    bar_->redraw();
}

void TMainMenu::AppendItem(const TMenuItem* item)
{
    if (item->IsSeparator()) {
        if (!table_.empty() && table_.back().label())
            table_.back().flags |= FL_MENU_DIVIDER;
        return;
    }
    labels_.push_back(AnsiToUtf8(item->Caption()));
    Fl_Menu_Item entry{};
    entry.text = labels_.back().c_str();
    entry.callback_ = ChooseThunk;
    entry.user_data_ = const_cast<TMenuItem*>(item);
    if (item->Count() == 0) {
        table_.push_back(entry);
        return;
    }
    entry.flags = FL_SUBMENU;
    entry.callback_ = nullptr;
    table_.push_back(entry);
    for (int i = 0; i < item->Count(); ++i)
        AppendItem(item->Item(i));
    table_.push_back(Fl_Menu_Item{});
}

void TMainMenu::ChooseThunk(Fl_Widget*, void* item)
{
    static_cast<TMenuItem*>(item)->Click();
}

}  // namespace vanmoro
