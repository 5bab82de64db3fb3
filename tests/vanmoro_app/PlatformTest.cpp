// The forms library under the forms: text conversion, check boxes, scroll
// bars, bitmaps and canvases, menus, forms and the application object.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "vanmoro/platform/AnsiText.h"
#include "vanmoro/platform/TApplication.h"
#include "vanmoro/platform/TBitmap.h"
#include "vanmoro/platform/TButton.h"
#include "vanmoro/platform/TCanvas.h"
#include "vanmoro/platform/TCheckBox.h"
#include "vanmoro/platform/TForm.h"
#include "vanmoro/platform/TGroupBox.h"
#include "vanmoro/platform/TLabel.h"
#include "vanmoro/platform/TMainMenu.h"
#include "vanmoro/platform/TMenuItem.h"
#include "vanmoro/platform/TScrollBar.h"

using namespace vanmoro;

namespace {

TEST(VanmoroAppText, WindowsCodePageBecomesUtf8)
{
    // The literals break after \xE9 when the next letter is a hex digit: a hex escape takes as
    // many digits as follow, so "\xE9cifiques" would read the c as part of the number. The Latin-1
    // range shows the two-byte form: 0xA0 is 10 100000 in bits, which gives C2 A0, and 0xFF gives
    // C3 BF. A byte without a character becomes U+FFFD and is not dropped.
    const struct {
        const char* ansi;
        const char* utf8;
    } cases[] = {
        {"Seuil D\xE9riv\xE9", "Seuil D\xC3\xA9riv\xC3\xA9"},
        {"Filtres sp\xE9"
         "cifiques",
         "Filtres sp\xC3\xA9"
         "cifiques"},
        {"<->", "<->"},
        {"\x80", "\xE2\x82\xAC"},          // euro sign
        {"\x92", "\xE2\x80\x99"},          // right single quote
        {"\x81", "\xEF\xBF\xBD"},          // unassigned
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},  // Latin-1 range
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.ansi;
}

// A bare form for the controls, freed with its components after each test.
class Platform : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No owner is given, so nothing but TearDown frees the form. Components made with the form
        // as owner must not be deleted by the tests.
        form = new TForm(nullptr);
        form->SetClientSize(300, 200);
    }
    void TearDown() override { form->Free(); }

    TForm* form = nullptr;
};

using VanmoroAppPlatform = Platform;

TEST_F(VanmoroAppPlatform, CheckBoxClickTogglesThenNotifies)
{
    // The constructor's argument is the owner, which frees the box; SetParent separately puts its
    // widget into the window.
    TCheckBox* box = new TCheckBox(form);
    box->SetParent(form);
    std::vector<TCheckBoxState> seen;
    // The state is read inside the handler, so the recorded values also show that the box has
    // already changed when OnClick runs.
    box->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, box);
        seen.push_back(box->State());
    };
    box->UserClick();
    box->UserClick();
    // A state set by code notifies as a click does: this call gives the third entry of the
    // expected list. Five calls change or confirm the state, and four of them are heard.
    box->SetState(cbGrayed);
    EXPECT_FALSE(box->Checked());
    box->UserClick();       // grayed becomes checked
    box->SetChecked(true);  // no change: no notice
    const std::vector<TCheckBoxState> expected = {cbChecked, cbUnchecked, cbGrayed, cbChecked};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(static_cast<Fl_Check_Button*>(box->Widget())->value(), 1);
}

// A handler that sets another box runs that box's handler before it goes on.
TEST_F(VanmoroAppPlatform, StateSetByAHandlerRunsTheOtherHandlerAtOnce)
{
    TCheckBox* first = new TCheckBox(form);
    TCheckBox* second = new TCheckBox(form);
    std::string trace;
    first->OnClick = [&](TObject*) {
        trace += "first(";
        // The first click checks the first box, so this call is a real change for the second one;
        // without a change its handler would stay silent. Were the notice put off until later, the
        // trace would read "first()second".
        second->SetChecked(first->Checked());
        trace += ")";
    };
    second->OnClick = [&](TObject*) { trace += "second"; };
    first->UserClick();
    EXPECT_EQ(trace, "first(second)");
}

TEST_F(VanmoroAppPlatform, ScrollBarKeepsItsPositionWithinItsRange)
{
    TScrollBar* bar = new TScrollBar(form);
    bar->SetParent(form);
    bar->SetRange(-32768, 32767);
    const struct {
        int set, got;
    } cases[] = {{0, 0}, {-32768, -32768}, {-40000, -32768}, {32767, 32767}, {70000, 32767}, {-7, -7}};
    // Values outside the range go to the nearer end: -40000 becomes -32768 and 70000 becomes
    // 32767. The last case leaves the bar at -7, which the next range needs.
    for (const auto& c : cases) {
        bar->SetPosition(c.set);
        EXPECT_EQ(bar->Position(), c.got) << c.set;
    }
    // The position -7 lies below the new range, so narrowing it must move the position up to 1
    // without a call to SetPosition.
    bar->SetRange(1, 128);
    EXPECT_EQ(bar->Position(), 1);
}

// A press on the trough right of the thumb, then on the left arrow, as the
// toolkit receives them.
TEST_F(VanmoroAppPlatform, ScrollBarStepsBySmallAndLargeChange)
{
    for (const int largeChange : {1, 4, 7}) {
        SCOPED_TRACE(largeChange);
        TScrollBar* bar = new TScrollBar(form);
        bar->SetParent(form);
        bar->SetBounds(80, 10, 121, 13);
        bar->SetRange(1, 1024);
        bar->SetPosition(100);
        bar->SetSmallChange(1);
        bar->SetLargeChange(largeChange);
        // The event fields of the toolkit are global and handle() reads them, so they are set
        // before the push. The y of 15 lies within the bar, which spans 10 to 22. The release
        // follows at once, so that no held button goes on repeating the step.
        const auto press = [bar](int x) {
            Fl::e_x = x;
            Fl::e_y = 15;
            Fl::e_keysym = FL_Button + 1;
            bar->Widget()->handle(FL_PUSH);
            bar->Widget()->handle(FL_RELEASE);
        };
        // Position 100 of 1 to 1024 keeps the thumb in the left part of the bar, so a press 100
        // pixels in falls on the trough beyond it. With a large change of 4 the position goes to
        // 104, and the arrow then brings it to 103.
        press(80 + 100);
        EXPECT_EQ(bar->Position(), 100 + largeChange);
        press(80 + 5);
        EXPECT_EQ(bar->Position(), 100 + largeChange - 1);
        // Freed ahead of its owner, so the form must have let go of the bar by the time TearDown
        // frees the rest.
        bar->Free();
    }
}

TEST_F(VanmoroAppPlatform, BitmapPixelsKeepTheirColourLayout)
{
    TBitmap bitmap;
    bitmap.SetSize(4, 3);
    EXPECT_EQ(bitmap.Canvas->Pixel(3, 2), clWhite);  // a new bitmap is white
    bitmap.Canvas->SetPixel(1, 2, RGBToColor(10, 20, 30));
    bitmap.Canvas->SetPixel(4, 0, clBlack);  // outside: ignored
    // Red is in the low byte, then green, then blue: 10 + 20 * 256 + 30 * 65536 = 1971210.
    EXPECT_EQ(bitmap.Canvas->Pixel(1, 2), 10u | (20u << 8) | (30u << 16));
    EXPECT_EQ(bitmap.Canvas->Pixel(0, 0), clWhite);
    // Rgb() holds three bytes a pixel, row by row from the top: pixel (1, 2) of a bitmap 4 wide
    // starts at byte (2 * 4 + 1) * 3 = 27.
    const unsigned char* rgb = bitmap.Rgb() + (2 * 4 + 1) * 3;
    EXPECT_EQ(rgb[0], 10);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 30);

    TBitmap target;
    target.SetSize(3, 3);
    // Source pixel (x, y) lands on (x - 1, y - 1), so the coloured (1, 2) arrives at (0, 1).
    // Target (2, 2) would need source row 3, which does not exist, and keeps its white.
    target.Canvas->Draw(-1, -1, &bitmap);  // clipped at the target's edges
    EXPECT_EQ(target.Canvas->Pixel(0, 1), RGBToColor(10, 20, 30));
    EXPECT_EQ(target.Canvas->Pixel(2, 2), clWhite);
}

TEST_F(VanmoroAppPlatform, FormSizesAndPositionsItsChildren)
{
    form->SetPosition(40, 50);
    TGroupBox* group = new TGroupBox(form);
    group->SetParent(form);
    group->SetBounds(5, 60, 200, 100);
    TButton* button = new TButton(form);
    button->SetParent(group);
    button->SetBounds(8, 24, 75, 25);

    EXPECT_EQ(form->Window()->x(), 40);
    EXPECT_EQ(form->Window()->w(), 300);
    EXPECT_EQ(form->Window()->h(), 200);
    // The toolkit counts from the window's corner and not from the group's, so the offsets add up:
    // 5 + 8 = 13 and 60 + 24 = 84.
    EXPECT_EQ(button->Widget()->x(), 13);
    EXPECT_EQ(button->Widget()->y(), 84);

    // A menu bar takes the top of the window; the client area moves down.
    TMainMenu* menu = new TMainMenu(form);
    form->SetMenu(menu);
    EXPECT_EQ(form->Window()->h(), 200 + TForm::kMenuHeight);
    EXPECT_EQ(button->Widget()->y(), 84 + TForm::kMenuHeight);

    // The outer size takes in the frame: a border on both sides, and the title once in the height.
    form->SetOuterSize(409, 375);
    EXPECT_EQ(form->ClientWidth(), 409 - 2 * TForm::kBorderWidth);
    EXPECT_EQ(form->ClientHeight(), 375 - 2 * TForm::kBorderWidth - TForm::kTitleHeight);
}

// Labels lie below the windowed controls; these follow their tab order.
TEST_F(VanmoroAppPlatform, ChildrenFollowTheTabOrder)
{
    // Made in the order 2, label, 0, 1, so that neither the order of creation nor that of
    // SetParent gives the expected result.
    TButton* last = new TButton(form);
    last->SetParent(form);
    last->SetTabOrder(2);
    TLabel* label = new TLabel(form);
    label->SetParent(form);
    TButton* first = new TButton(form);
    first->SetParent(form);
    first->SetTabOrder(0);
    TButton* middle = new TButton(form);
    middle->SetParent(form);
    middle->SetTabOrder(1);
    const Fl_Window* window = form->Window();
    // Fatal on failure, because child() is then called with indexes up to 3.
    ASSERT_EQ(window->children(), 4);
    // The toolkit draws its children from index 0 up, so the label at 0 is painted first and lies
    // lowest.
    EXPECT_EQ(window->child(0), label->Widget());
    EXPECT_EQ(window->child(1), first->Widget());
    EXPECT_EQ(window->child(2), middle->Widget());
    EXPECT_EQ(window->child(3), last->Widget());
}

TEST_F(VanmoroAppPlatform, CaptionsReachTheToolkitInUtf8)
{
    form->SetCaption("D\xE9riv\xE9");
    TButton* button = new TButton(form);
    button->SetParent(form);
    button->SetCaption("Sp\xE9"
                       "cifique");
    EXPECT_STREQ(form->Window()->label(), "D\xC3\xA9riv\xC3\xA9");
    EXPECT_STREQ(button->Widget()->label(), "Sp\xC3\xA9"
                                            "cifique");
    // Only the toolkit's copy is converted; the caption read back is still in the Windows code
    // page.
    EXPECT_EQ(button->Caption(), "Sp\xE9"
                                 "cifique");
}

// A "-" entry is no entry of the toolkit's menu but a line under the one before.
TEST_F(VanmoroAppPlatform, MenuSeparatorIsALineUnderThePreviousEntry)
{
    TMainMenu* menu = new TMainMenu(form);
    TMenuItem* file = new TMenuItem(form);
    file->SetCaption("Fichier");
    menu->Items->Add(file);
    const char* captions[] = {"Ouvrir", "-", "Quitter"};
    int chosen = 0;
    for (const char* caption : captions) {
        TMenuItem* item = new TMenuItem(form);
        item->SetCaption(caption);
        // The separator gets a handler as well; the count of 1 at the end comes from "Quitter"
        // alone.
        item->OnClick = [&chosen](TObject*) { ++chosen; };
        file->Add(item);
    }
    form->SetMenu(menu);
    Fl_Menu_Bar* bar = form->MenuBar();
    ASSERT_NE(bar, nullptr);
    const Fl_Menu_Item* open = bar->find_item("Fichier/Ouvrir");
    const Fl_Menu_Item* quit = bar->find_item("Fichier/Quitter");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(open->flags & FL_MENU_DIVIDER);
    EXPECT_FALSE(quit->flags & FL_MENU_DIVIDER);
    // next() steps to the following entry of the same menu, so this shows that "-" left no entry
    // between the two.
    EXPECT_EQ(open->next(), quit);
    // Runs the entry's callback as a choice by the user would, without opening the menu.
    bar->picked(quit);
    EXPECT_EQ(chosen, 1);
}

// Free gives the form its OnDestroy while it is whole, then frees what it
// owns, the last made first.
TEST(VanmoroAppLifetime, FreeRunsOnDestroyThenFreesTheComponents)
{
    // Each destructor adds its letter to the shared trace, which is declared before the form and
    // so outlives the components.
    struct Traced : TComponent {
        Traced(TComponent* owner, std::string& trace, char name) : TComponent(owner), trace_(trace), name_(name) {}
        ~Traced() override { trace_ += name_; }
        std::string& trace_;
        char name_;
    };
    std::string trace;
    TForm* form = new TForm(nullptr);
    new Traced(form, trace, 'a');
    new Traced(form, trace, 'b');
    // The count is taken inside the handler: "D2" proves that both components still exist then,
    // and "ba" follows as they are freed.
    form->OnDestroy = [&](TObject*) { trace += "D" + std::to_string(form->ComponentCount()); };
    form->Free();
    EXPECT_EQ(trace, "D2ba");
}

TEST(VanmoroAppLifetime, ClosingTheMainFormEndsTheLoop)
{
    TForm* main = nullptr;
    TForm* other = nullptr;
    Application->Initialize();
    // CreateForm fills in the pointer it is given, and the first form made becomes the main one.
    // Swapping these two calls would turn the expectations round.
    Application->CreateForm(main);
    Application->CreateForm(other);
    EXPECT_EQ(Application->MainForm(), main);
    other->Close();
    EXPECT_FALSE(Application->Terminated());
    main->Close();
    EXPECT_TRUE(Application->Terminated());
    // The application object is shared by the tests of this process, so its forms are freed here,
    // and the second Initialize clears the ended state for whatever runs next.
    Application->DestroyComponents();
    EXPECT_EQ(Application->MainForm(), nullptr);
    Application->Initialize();
    EXPECT_FALSE(Application->Terminated());
}

}  // namespace
