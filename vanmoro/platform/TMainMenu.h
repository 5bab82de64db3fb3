#pragma once

#include <deque>
#include <string>
#include <vector>

#include "vanmoro/platform/TComponent.h"

class Fl_Menu_Bar;
struct Fl_Menu_Item;
class Fl_Widget;

namespace vanmoro {

class TForm;
class TMenuItem;

// A form's menu bar: its Items are the menus, their items the entries. The
// form it is set on shows it in a toolkit menu bar, rebuilt on every change.
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* Owner);
    ~TMainMenu() override;

    TMenuItem* const Items;

    // Used by the form that shows the menu, which is told when the menu goes.
    void AttachTo(TForm* form, Fl_Menu_Bar* bar);
    void Detach();
    void Rebuild();

private:
    void AppendItem(const TMenuItem* item);
    static void ChooseThunk(Fl_Widget* bar, void* item);

    TForm* form_ = nullptr;
    Fl_Menu_Bar* bar_ = nullptr;
    std::vector<Fl_Menu_Item> table_;
    std::deque<std::string> labels_;
};

}  // namespace vanmoro
