// The main window as built: widgets, places, labels, colours, menu.
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Window.H>

#include "GuiTestSupport.h"
#include "ostrel/app/Sigwidget.h"
#include "ostrel/app/gui.h"

using namespace ostrel;

namespace {

using WindowLayout = OstrelWindow;

// Follows child indices down from root: {1, 2, 0} is the first child of the third child of the
// second child. An empty path gives root itself, and a step that leaves the tree gives null, so a
// test can report the missing widget.
Fl_Widget* childAt(Fl_Group* root, const std::vector<int>& path)
{
    Fl_Widget* w = root;
    for (int index : path) {
        Fl_Group* g = w->as_group();
        // The index is checked here because Fl_Group::child does not check it.
        if (g == nullptr || index >= g->children())
            return nullptr;
        w = g->child(index);
    }
    return w;
}

// One row of the expected widget tree. The position is relative to the window, as FLTK keeps it
// for nested groups too, not to the parent group.
struct Placement {
    std::vector<int> path;  // child indices from the window down
    int x, y, w, h;
    const char* label;  // null: no label
    int children;       // -1: not a group
};

// The indices follow the order in which children sit in their group, not their height on the
// screen: FFTR is the second child of "Manual :" though it stands lowest, at y 355. Adding or
// moving a widget shifts the indices of its later siblings, here and in the tests below that use
// childAt.
const Placement PLACEMENTS[] = {
    {{0}, 0, 0, 600, 25, nullptr, -1},
    {{1}, 6, 128, 588, 266, nullptr, 3},
    {{1, 0}, 11, 133, 256, 256, nullptr, -1},
    {{1, 1}, 334, 133, 256, 256, nullptr, -1},
    {{1, 2}, 270, 145, 50, 235, nullptr, 2},
    {{1, 2, 0}, 270, 155, 50, 82, "Auto :", 3},
    {{1, 2, 0, 0}, 270, 157, 50, 25, "Auto", -1},
    {{1, 2, 0, 1}, 270, 184, 50, 25, "LO Cut", -1},
    {{1, 2, 0, 2}, 270, 211, 50, 25, "HI Cut", -1},
    {{1, 2, 1}, 270, 274, 50, 106, "Manual :", 4},
    {{1, 2, 1, 0}, 270, 274, 50, 25, "FFT", -1},
    {{1, 2, 1, 1}, 270, 355, 50, 25, "FFTR", -1},
    {{1, 2, 1, 2}, 270, 301, 50, 25, "LO Cut", -1},
    {{1, 2, 1, 3}, 270, 328, 50, 25, "HI Cut", -1},
    {{2}, 502, 98, 85, 20, "tolerance :", -1},
    {{3}, 502, 49, 85, 20, "band width :", -1},
    {{4}, 10, 46, 481, 74, "Infos : ", -1},
};

TEST_F(WindowLayout, EveryWidgetInItsPlaceAndOrder)
{
    // The count catches an extra widget in the window, which the loop over known paths would not
    // notice.
    ASSERT_EQ(app->window->children(), 5);
    for (const Placement& p : PLACEMENTS) {
        Fl_Widget* w = childAt(app->window, p.path);
        // Names the widget in a failure message; one without a label is named by its place, such
        // as "widget 11,133".
        const std::string where = p.label != nullptr ? p.label : "widget " + std::to_string(p.x) + "," + std::to_string(p.y);
        ASSERT_NE(w, nullptr) << where;
        EXPECT_EQ(w->x(), p.x) << where;
        EXPECT_EQ(w->y(), p.y) << where;
        EXPECT_EQ(w->w(), p.w) << where;
        EXPECT_EQ(w->h(), p.h) << where;
        if (p.label == nullptr) {
            // FLTK shows nothing for either a null or an empty label, so both are accepted.
            EXPECT_TRUE(w->label() == nullptr || *w->label() == '\0') << where;
        } else {
            EXPECT_STREQ(w->label(), p.label) << where;
        }
        // Comparing the child count finds additional children in a group that the table does not
        // list.
        if (p.children >= 0) {
            ASSERT_NE(w->as_group(), nullptr) << where;
            EXPECT_EQ(w->as_group()->children(), p.children) << where;
        }
    }
}

// The pointers in app must refer to the very widgets in the tree, since the other tests reach the
// views and fields through them.
TEST_F(WindowLayout, HandlesNameTheirWidgets)
{
    EXPECT_EQ(app->window->w(), 600);
    EXPECT_EQ(app->window->h(), 400);
    EXPECT_STREQ(app->window->label(), "Ostrel");
    EXPECT_NE(dynamic_cast<Fl_Menu_Bar*>(app->window->child(0)), nullptr);
    EXPECT_EQ(app->srcView, childAt(app->window, {1, 0}));
    EXPECT_EQ(app->dstView, childAt(app->window, {1, 1}));
    EXPECT_EQ(app->tolerance, childAt(app->window, {2}));
    EXPECT_EQ(app->bandWidth, childAt(app->window, {3}));
    EXPECT_EQ(app->infos, childAt(app->window, {4}));
    for (const Placement& p : PLACEMENTS) {
        // Paths of four indices are the seven buttons; shorter ones are groups, views, fields and
        // the menu bar.
        if (p.path.size() == 4) {
            EXPECT_NE(dynamic_cast<Fl_Button*>(childAt(app->window, p.path)), nullptr) << p.label;
        }
    }
}

TEST_F(WindowLayout, ColoursAreTheDesignedOnes)
{
    // The indices, and what the colour map shows for them.
    struct Colour {
        Fl_Color index;
        unsigned rgb;
    };
    const Colour MAP[] = {{0, 0x000000}, {7, 0xFFFFFF}, {8, 0x555555}, {15, 0xAAAAAA}, {17, 0x555555}, {37, 0x3D3D3D}, {96, 0x00003F}};
    // Fl::get_color returns the colour as 0xRRGGBB00, so the shift drops the low byte before the
    // comparison.
    for (const Colour& c : MAP)
        EXPECT_EQ(Fl::get_color(c.index) >> 8, c.rgb) << "index " << c.index;

    Fl_Window* w = app->window;
    EXPECT_EQ(w->box(), FL_UP_BOX);
    EXPECT_EQ(w->color(), 15u);
    EXPECT_EQ(w->selection_color(), FL_WHITE);
    EXPECT_EQ(w->labelcolor(), FL_WHITE);
    EXPECT_EQ(w->user_data(), app);
    EXPECT_EQ(w->resizable(), w);

    Fl_Group* views = childAt(w, {1})->as_group();
    EXPECT_EQ(views->box(), FL_FLAT_BOX);
    EXPECT_EQ(views->color(), 96u);
    EXPECT_EQ(views->selection_color(), 37u);
    // The right view takes up the extra width when the window grows, while the left view keeps its
    // own.
    EXPECT_EQ(views->resizable(), app->dstView);
    EXPECT_EQ(childAt(w, {1, 2, 0})->labelcolor(), FL_WHITE);
    EXPECT_EQ(childAt(w, {1, 2, 1})->labelcolor(), FL_WHITE);
    EXPECT_EQ(childAt(w, {1, 2, 0})->align(), FL_ALIGN_TOP);
}

TEST_F(WindowLayout, FieldsStartWithTheirValuesAndRanges)
{
    struct Field {
        Fl_Value_Input* input;
        int y;
        double maximum, value;
    };
    // The two fields share their look, minimum and step, and differ in place, upper limit and
    // starting value.
    const Field FIELDS[] = {{app->tolerance, 98, 100, 12}, {app->bandWidth, 49, 100000000, 40}};
    for (const Field& f : FIELDS) {
        EXPECT_EQ(f.input->y(), f.y);
        EXPECT_EQ(f.input->color(), 8u);
        EXPECT_EQ(f.input->minimum(), 0.0);
        EXPECT_EQ(f.input->maximum(), f.maximum);
        EXPECT_EQ(f.input->step(), 1.0);
        EXPECT_EQ(f.input->value(), f.value);
        EXPECT_EQ(f.input->textcolor(), FL_WHITE);
        // 5 is FL_ALIGN_TOP plus FL_ALIGN_LEFT (1 + 4): the label stands above the field, at its
        // left end.
        EXPECT_EQ(f.input->align(), 5);
    }
    // The text on screen lives in an inner input widget, so it is checked apart from the number:
    // 12 has to read "12", with no decimals.
    EXPECT_STREQ(app->tolerance->input.value(), "12");
    EXPECT_STREQ(app->bandWidth->input.value(), "40");

    Fl_Output* infos = app->infos;
    // The type is tested by its bit, because an output also carries the read-only bit and would
    // not equal FL_MULTILINE_INPUT.
    EXPECT_TRUE(infos->type() & FL_MULTILINE_INPUT);
    EXPECT_TRUE(infos->readonly());
    EXPECT_EQ(infos->color(), 17u);
    EXPECT_EQ(infos->selection_color(), FL_BLACK);
    EXPECT_EQ(infos->textsize(), 10);
    EXPECT_EQ(infos->textcolor(), FL_WHITE);
    EXPECT_EQ(infos->align(), 5);
    EXPECT_STREQ(infos->value(), "");
}

// Before a file is loaded the views have neither picture nor signal, and both sizes read 0.
TEST_F(WindowLayout, ViewsStartHiddenInactiveAndEmpty)
{
    for (Sigwidget* view : {app->srcView, app->dstView}) {
        EXPECT_FALSE(view->visible());
        EXPECT_FALSE(view->active());
        EXPECT_EQ(view->picture(), nullptr);
        EXPECT_EQ(view->getSignal(), nullptr);
        EXPECT_EQ(view->getImgWidth(), 0);
        EXPECT_EQ(view->getImgHeight(), 0);
    }
}

TEST_F(WindowLayout, ButtonsCarryTheirCommands)
{
    // The group is part of the key because "LO Cut" and "HI Cut" occur in both groups with
    // different commands.
    struct Wiring {
        const char* group;
        const char* label;
        Fl_Callback* command;
    };
    const Wiring WIRING[] = {
        {"Auto :", "Auto", gui::cbAuto},
        {"Auto :", "LO Cut", gui::cbAutoLoCut},
        {"Auto :", "HI Cut", gui::cbAutoHiCut},
        {"Manual :", "FFT", gui::cbFFT},
        {"Manual :", "FFTR", gui::cbFFTR},
        {"Manual :", "LO Cut", gui::cbFilterLo},
        {"Manual :", "HI Cut", gui::cbFilterHi},
    };
    for (const Wiring& wire : WIRING) {
        Fl_Button* b = button(wire.group, wire.label);
        ASSERT_NE(b, nullptr) << wire.group << wire.label;
        EXPECT_EQ(b->callback(), wire.command) << wire.group << wire.label;
        // The callbacks get app as their data, so a button without it would run its command on no
        // window.
        EXPECT_EQ(b->user_data(), app) << wire.group << wire.label;
        EXPECT_EQ(b->box(), FL_UP_BOX);
        // 0x40020 is FL_CTRL plus the space character, Ctrl+Space; the other buttons have no
        // shortcut.
        EXPECT_EQ(b->shortcut(), std::string(wire.label) == "Auto" ? 0x40020 : 0) << wire.label;
    }
}

TEST_F(WindowLayout, MenuTableWithShortcutsAndCommands)
{
    struct Row {
        const char* text;  // null: end of a submenu or of the menu
        int shortcut;
        int flags;
        Fl_Callback* command;
    };
    // FLTK keeps a menu as one flat array in which a null text ends the current level. The first
    // null closes File, the second closes Info and the third ends the menu. Shortcuts are a
    // modifier plus a key: 0x4006B is Ctrl+K, and 0x8FFC1 is Alt+F4.
    const Row ROWS[] = {
        {"File", 0, FL_SUBMENU, nullptr},
        {"Load AFM", 0x4006B, 0, gui::cbLoadAfm},
        {"Save AFM", 0x4006C, 0, gui::cbSaveAfm},
        {"Load PNM", 0x4006F, 0, gui::cbLoadPnm},
        {"Save PNM", 0x40070, 0, gui::cbSavePnm},
        {"Quit", 0x8FFC1, 0, gui::cbQuit},
        {nullptr, 0, 0, nullptr},
        {"Info", 0, FL_SUBMENU, nullptr},
        {gui::webAddress(), 0, 0, nullptr},
        {nullptr, 0, 0, nullptr},
        {nullptr, 0, 0, nullptr},
    };
    const Fl_Menu_Item* item = menuBar()->menu();
    ASSERT_NE(item, nullptr);
    // The walk steps through the raw array, end marks included, so a missing or additional item
    // shifts the later rows and shows up.
    for (const Row& row : ROWS) {
        const std::string name = row.text != nullptr ? row.text : "(end)";
        EXPECT_STREQ(item->text, row.text) << name;
        EXPECT_EQ(item->shortcut(), row.shortcut) << name;
        EXPECT_EQ(item->flags, row.flags) << name;
        EXPECT_EQ(item->callback(), row.command) << name;
        // Submenu titles and the Info entry have no command, so their user data is not compared.
        if (row.command != nullptr) {
            EXPECT_EQ(item->user_data(), app) << name;
        }
        // The end marks are never drawn, so their label attributes do not matter.
        if (row.text != nullptr) {
            EXPECT_EQ(item->labeltype(), FL_NORMAL_LABEL) << name;
            EXPECT_EQ(item->labelfont(), 0) << name;
            EXPECT_EQ(item->labelsize(), 14) << name;
            EXPECT_EQ(item->labelcolor(), FL_BLACK) << name;
        }
        ++item;
    }
}

TEST_F(WindowLayout, InfoItemDoesNothing)
{
    const std::string path = std::string("Info/") + gui::webAddress();
    const Fl_Menu_Item* item = menuBar()->find_item(path.c_str());
    ASSERT_NE(item, nullptr);
    TraceCapture out;
    // Picks the item as a user would. FLTK falls back on the menu bar's own callback when an item
    // has none, so this also shows that the fallback does nothing visible.
    menuBar()->picked(item);
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(DialogScript::alerts.empty());
    EXPECT_TRUE(DialogScript::calls.empty());
    EXPECT_TRUE(app->window->shown());
}

}  // namespace
