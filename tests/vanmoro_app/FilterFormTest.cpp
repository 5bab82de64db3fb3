// The filter options dialog: its first state, the check-box rules, "Ok",
// "Annuler" and the close box.

#include <string>
#include <vector>

#include <FL/Fl_Window.H>

#include "AppFixture.h"

namespace {

using VanmoroAppFilterForm = VanmoroForms;

// Takes 1 to 6 and does not check it. The array is built again at each call because a test may
// recreate Form2, after which stored pointers would dangle.
TCheckBox* Box(int number)
{
    TCheckBox* const boxes[] = {Form2->CheckBox1, Form2->CheckBox2, Form2->CheckBox3,
                                Form2->CheckBox4, Form2->CheckBox5, Form2->CheckBox6};
    return boxes[number - 1];
}

// The six boxes in order, "x" checked, "-" unchecked, "g" grayed.
std::string BoxStates()
{
    std::string states;
    for (int number = 1; number <= 6; ++number)
        states += "-xg"[Box(number)->State()];
    return states;
}

// Plays a user: a digit clicks that box, "K" presses "Ok" in a showing of its own.
void Play(const std::string& actions)
{
    // Clicks act on the form while it is hidden, and "K" depends on the current dialog script,
    // which must press "Ok" for the settings to be stored. "24K12" is thus two clicks, one showing
    // and two more clicks.
    for (const char action : actions) {
        if (action == 'K')
            Form2->ShowModal();
        else
            Box(action - '0')->UserClick();
    }
}

TEST_F(VanmoroAppFilterForm, DialogHasItsControlsInPlace)
{
    EXPECT_EQ(Form2->Caption(), "Form2");
    EXPECT_EQ(Form2->Window()->x(), 360);
    EXPECT_EQ(Form2->Window()->y(), 273);
    // The expected 409 and 375 are outer sizes, so the borders on both sides, and the title for
    // the height, are added to the client area.
    EXPECT_EQ(Form2->ClientWidth() + 2 * TForm::kBorderWidth, 409);
    EXPECT_EQ(Form2->ClientHeight() + 2 * TForm::kBorderWidth + TForm::kTitleHeight, 375);
    EXPECT_EQ(Form2->BorderStyle(), bsSizeable);
    EXPECT_FALSE(Form2->Visible());
    TForm2* f = Form2;
    // Left and top are relative to the parent in the same row. The accented captions are single
    // bytes, and the literal is split after \xE9 because the following "c" would otherwise be read
    // as another hexadecimal digit.
    const struct {
        TControl* control;
        TWinControl* parent;
        int left, top, width, height, tabOrder;
        const char* caption;
    } controls[] = {
        {f->GroupBox1, f, 0, 8, 401, 73, 0, "Filtre automatique"},
        {f->Label1, f->GroupBox1, 232, 24, 48, 13, -1, "Tolerance"},
        {f->Label3, f->GroupBox1, 136, 48, 29, 13, -1, "Basse"},
        {f->Label2, f->GroupBox1, 336, 48, 29, 13, -1, "Haute"},
        {f->CheckBox1, f->GroupBox1, 8, 24, 57, 17, 0, "Auto"},
        {f->ScrollBar1, f->GroupBox1, 192, 48, 128, 13, 1, ""},
        {f->GroupBox2, f, 0, 88, 401, 137, 1, "Filtres sp\xE9"
                                              "cifiques"},
        {f->Label4, f->GroupBox2, 104, 80, 73, 13, -1, "Largeur du filtre"},
        {f->Label5, f->GroupBox2, 24, 104, 27, 13, -1, "Large"},
        {f->Label6, f->GroupBox2, 216, 104, 24, 13, -1, "Etroit"},
        {f->CheckBox2, f->GroupBox2, 8, 24, 97, 17, 0, "Specifique"},
        {f->RadioGroup1, f->GroupBox2, 280, 16, 113, 113, 1, "Filtres"},
        {f->CheckBox3, f->GroupBox2, 288, 40, 97, 17, 2, "Coupe bas"},
        {f->CheckBox4, f->GroupBox2, 288, 72, 97, 17, 3, "Coupe haut"},
        {f->ScrollBar2, f->GroupBox2, 80, 104, 121, 13, 4, ""},
        {f->Button1, f, 72, 312, 75, 25, 2, "Ok"},
        {f->Button2, f, 272, 312, 75, 25, 3, "Annuler"},
        {f->GroupBox3, f, 0, 232, 401, 73, 4, "Seuillage"},
        {f->ScrollBar4, f->GroupBox3, 136, 48, 121, 13, 0, ""},
        {f->CheckBox5, f->GroupBox3, 24, 16, 97, 17, 1, "Seuil Absolu"},
        {f->CheckBox6, f->GroupBox3, 24, 48, 97, 17, 2, "Seuil D\xE9riv\xE9"},
        {f->ScrollBar3, f->GroupBox3, 136, 16, 256, 13, 3, ""},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.control->Parent(), c.parent);
        EXPECT_EQ(c.control->Left(), c.left);
        EXPECT_EQ(c.control->Top(), c.top);
        // The toolkit places widgets relative to the window, so the parent's client origin is
        // added to the control's own offset. This catches a nested control that was placed as if
        // it stood directly on the form.
        EXPECT_EQ(c.control->Widget()->x(), c.parent->ClientOriginX() + c.left);
        EXPECT_EQ(c.control->Widget()->y(), c.parent->ClientOriginY() + c.top);
        EXPECT_EQ(c.control->Widget()->w(), c.width);
        EXPECT_EQ(c.control->Widget()->h(), c.height);
        EXPECT_EQ(c.control->TabOrder(), c.tabOrder);
        EXPECT_EQ(c.control->Caption(), c.caption);
    }
    // These ends also limit what can be stored, since positions set beyond them are clamped; the
    // third bar spans the whole range of a signed 16-bit height.
    const struct {
        TScrollBar* bar;
        int min, max, largeChange;
    } bars[] = {{f->ScrollBar1, 1, 128, 1}, {f->ScrollBar2, 1, 1024, 4}, {f->ScrollBar3, -32768, 32767, 1}, {f->ScrollBar4, 0, 4096, 1}};
    for (const auto& b : bars) {
        EXPECT_EQ(b.bar->Min(), b.min);
        EXPECT_EQ(b.bar->Max(), b.max);
        EXPECT_EQ(b.bar->SmallChange(), 1);
        EXPECT_EQ(b.bar->LargeChange(), b.largeChange);
        EXPECT_EQ(b.bar->PageSize(), 0);
    }
}

// One row of the click table: the actions are in the notation of Play, the expected result in that
// of BoxStates.
struct ClickCase {
    const char* actions;
    const char* states;  // Auto, Specifique, Coupe bas, Coupe haut, Seuil Absolu, Seuil Derive
};

TEST_F(VanmoroAppFilterForm, CheckBoxRulesSettleAfterEveryClick)
{
    dialog = PressOk;
    // Traced for "24K12": 2 selects the specific mode with "Coupe bas", 4 moves the check to
    // "Coupe haut", and K stores highCut 1. Then 1 unchecks both cut boxes, and 2 checks again the
    // one that was stored. Without the K, the same clicks end on "Coupe bas", from the default
    // settings.
    const ClickCase cases[] = {
        {"", "x----x"},   // first showing
        {"1", "x----x"},  // the checked mode box changes nothing
        {"2", "-xx--x"},  // default lowCut 1: "Coupe bas"
        {"22", "-xx--x"},
        {"21", "x----x"},  // back to automatic: both cut boxes unchecked, not grayed
        {"3", "x----x"},   // a cut box stays unchecked in automatic mode
        {"4", "x----x"},
        {"213", "x----x"},
        {"24", "-x-x-x"},   // the check moves to the box clicked
        {"244", "-x-x-x"},  // clicking the checked one changes nothing
        {"243", "-xx--x"},
        {"23", "-xx--x"},
        {"2414", "x----x"},
        {"2412", "-xx--x"},   // nothing stored yet: "Coupe bas" again
        {"24K12", "-x-x-x"},  // stored highCut 1: "Coupe haut"
        {"K2", "-xx--x"},     // stored in automatic mode, both cuts 0: "Coupe bas"
        {"5", "x---x-"},
        {"55", "x---x-"},
        {"56", "x----x"},
        {"6", "x----x"},
        {"25", "-xx-x-"},  // the threshold boxes are apart from the filter boxes
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(std::string("actions \"") + c.actions + "\"");
        // Each case needs new forms, as both the boxes and the stored settings carry over from one
        // click to the next. SetUp also clears the dialog script, which is why it is assigned
        // again below.
        TearDown();
        SetUp();
        dialog = PressOk;
        Play(c.actions);
        EXPECT_EQ(BoxStates(), c.states);
    }
}

TEST_F(VanmoroAppFilterForm, FirstShowingShowsTheDefaults)
{
    std::string shown;
    // This script reads the controls and presses nothing, so the showing ends without storing and
    // the settings can be checked untouched afterwards.
    dialog = [&](TForm2& form) {
        shown = BoxStates();
        EXPECT_EQ(form.ScrollBar1->Position(), 8);
        EXPECT_EQ(form.ScrollBar2->Position(), 64);
        EXPECT_EQ(form.ScrollBar3->Position(), 0);
        EXPECT_EQ(form.ScrollBar4->Position(), 32);
    };
    Form1->Optionfiltre1->Click();
    EXPECT_EQ(dialogShowings, 1);
    EXPECT_EQ(shown, "x----x");
    // The stored settings are the defaults, whatever the scroll bars show.
    const FilterOptions& o = Form2->options;
    // Controls and settings disagree at this point: the first bar stands at 8, which "Ok" would
    // store as 0.125, while the tolerance is still 0.0, and lowCut is 1 although its box is
    // unchecked.
    EXPECT_EQ(o.autoMode, 1);
    EXPECT_EQ(o.tolerance, 0.0f);
    EXPECT_EQ(o.lowCut, 1);
    EXPECT_EQ(o.highCut, 0);
    EXPECT_EQ(o.filterWidth, 64u);
    EXPECT_EQ(o.absoluteThreshold, 0);
    EXPECT_EQ(o.derivedLevel, 32u);
    EXPECT_EQ(o.useAbsoluteThreshold, 0);
}

// Pressing "Ok" without touching anything still changes settings: the tolerance goes from 0.0 to 1
// / 8 = 0.125, and lowCut from 1 to 0.
TEST_F(VanmoroAppFilterForm, OkAtTheFirstShowingStoresWhatTheControlsShow)
{
    dialog = PressOk;
    Form2->ShowModal();
    const FilterOptions& o = Form2->options;
    EXPECT_EQ(o.autoMode, 1);
    EXPECT_EQ(o.tolerance, 0.125f);
    EXPECT_EQ(o.lowCut, 0);  // the cut boxes are unchecked in automatic mode
    EXPECT_EQ(o.highCut, 0);
    EXPECT_EQ(o.filterWidth, 64u);
    EXPECT_EQ(o.absoluteThreshold, 0);
    EXPECT_EQ(o.derivedLevel, 32u);
    EXPECT_EQ(o.useAbsoluteThreshold, 0);
    EXPECT_FALSE(Form2->Modal());
}

TEST_F(VanmoroAppFilterForm, OkStoresTheSpecificHighCutAndTheAbsoluteThreshold)
{
    dialog = [](TForm2& form) {
        // The mode box has to come first, because a cut box does not react in automatic mode. This
        // click checks "Coupe bas", the next moves the check to "Coupe haut", and the third swaps
        // the derived threshold for the absolute one.
        form.CheckBox2->UserClick();
        form.CheckBox4->UserClick();
        form.CheckBox5->UserClick();
        form.ScrollBar2->SetPosition(1000);
        form.ScrollBar3->SetPosition(-1234);
        form.ScrollBar4->SetPosition(4096);
        PressOk(form);
    };
    Form1->Optionfiltre1->Click();
    const FilterOptions& o = Form2->options;
    EXPECT_EQ(o.autoMode, 0);
    EXPECT_EQ(o.lowCut, 0);
    EXPECT_EQ(o.highCut, 1);
    EXPECT_EQ(o.filterWidth, 1000u);
    EXPECT_EQ(o.absoluteThreshold, -1234);
    EXPECT_EQ(o.derivedLevel, 4096u);
    EXPECT_EQ(o.useAbsoluteThreshold, 1);
}

TEST_F(VanmoroAppFilterForm, ToleranceIsTheInverseOfItsScrollBarInSinglePrecision)
{
    // Equality is exact, so the third value is divided in double and then rounded to float.
    // Position 500 is held at 128, giving 1 / 128 = 0.0078125, and position 0 is held at 1, which
    // also keeps the division away from zero.
    const struct {
        int position;
        float tolerance;
    } cases[] = {{1, 1.0f}, {2, 0.5f}, {3, static_cast<float>(1.0 / 3.0)}, {8, 0.125f}, {128, 0.0078125f}, {500, 0.0078125f}, {0, 1.0f}};  // the last two lie beyond the bar's ends
    for (const auto& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        // The script refers to the loop's current case, so it is replaced in every round before
        // the dialog is shown.
        dialog = [&](TForm2& form) {
            form.ScrollBar1->SetPosition(c.position);
            PressOk(form);
        };
        Form2->ShowModal();
        EXPECT_EQ(Form2->options.tolerance, c.tolerance);
    }
}

TEST_F(VanmoroAppFilterForm, ScrollBarEndsGiveTheExtremeSettings)
{
    // Each position lies outside its bar and is brought back to the nearest end: -5 to 1, -40000
    // to -32768 and 99999 to 4096.
    dialog = [](TForm2& form) {
        form.ScrollBar2->SetPosition(-5);
        form.ScrollBar3->SetPosition(-40000);
        form.ScrollBar4->SetPosition(99999);
        PressOk(form);
    };
    Form2->ShowModal();
    EXPECT_EQ(Form2->options.filterWidth, 1u);
    EXPECT_EQ(Form2->options.absoluteThreshold, -32768);
    EXPECT_EQ(Form2->options.derivedLevel, 4096u);
}

// The controls changed before "Annuler" are still changed at the next
// showing, and a later "Ok" stores them; the settings meanwhile are not.
TEST_F(VanmoroAppFilterForm, AnnulerKeepsTheSettingsAndTheChangedControls)
{
    dialog = [](TForm2& form) {
        form.CheckBox2->UserClick();
        form.CheckBox6->UserClick();  // the checked one: no change
        form.CheckBox5->UserClick();
        form.ScrollBar1->SetPosition(2);
        form.ScrollBar2->SetPosition(100);
        PressAnnuler(form);
    };
    EXPECT_EQ(Form2->ShowModal(), mrCancel);
    // A freshly constructed set of options is the reference, so the comparison follows the
    // defaults if they change.
    const FilterOptions defaults;
    EXPECT_EQ(Form2->options.autoMode, defaults.autoMode);
    EXPECT_EQ(Form2->options.tolerance, defaults.tolerance);
    EXPECT_EQ(Form2->options.lowCut, defaults.lowCut);
    EXPECT_EQ(Form2->options.filterWidth, defaults.filterWidth);
    EXPECT_EQ(Form2->options.useAbsoluteThreshold, defaults.useAbsoluteThreshold);

    std::string shown;
    int tolerancePosition = 0;
    // Changes nothing before pressing "Ok", so whatever is stored now can only come from the
    // controls altered in the cancelled showing.
    dialog = [&](TForm2& form) {
        shown = BoxStates();
        tolerancePosition = form.ScrollBar1->Position();
        PressOk(form);
    };
    Form2->ShowModal();
    // The state left by the earlier clicks: specific mode with "Coupe bas", and the absolute
    // threshold. The bar at 2 then gives a tolerance of 1 / 2 = 0.5.
    EXPECT_EQ(shown, "-xx-x-");
    EXPECT_EQ(tolerancePosition, 2);
    EXPECT_EQ(Form2->options.autoMode, 0);
    EXPECT_EQ(Form2->options.tolerance, 0.5f);
    EXPECT_EQ(Form2->options.filterWidth, 100u);
    EXPECT_EQ(Form2->options.useAbsoluteThreshold, 1);
}

TEST_F(VanmoroAppFilterForm, CloseBoxActsLikeAnnuler)
{
    dialog = [](TForm2& form) {
        form.ScrollBar1->SetPosition(1);
        PressCloseBox(form);
        // The modal state must already be over inside the script, as soon as the close callback
        // returns, not just after ShowModal has come back.
        EXPECT_FALSE(form.Modal());
    };
    EXPECT_EQ(Form2->ShowModal(), mrCancel);
    EXPECT_EQ(Form2->options.tolerance, 0.0f);
    // The bar keeps the new position while the tolerance stays at its default, the same split
    // between controls and settings that "Annuler" leaves.
    EXPECT_EQ(Form2->ScrollBar1->Position(), 1);
    EXPECT_FALSE(Form2->Visible());
}

// A click on the toolkit's own widget goes through the same rules.
TEST_F(VanmoroAppFilterForm, ToolkitClickRunsTheRules)
{
    // Runs the callback registered with FLTK instead of UserClick, so a check box that was never
    // connected to the rules fails here. The second click starts from the state the first one
    // left.
    Form2->CheckBox2->Widget()->do_callback();
    EXPECT_EQ(BoxStates(), "-xx--x");
    Form2->CheckBox4->Widget()->do_callback();
    EXPECT_EQ(BoxStates(), "-x-x-x");
}

}  // namespace
