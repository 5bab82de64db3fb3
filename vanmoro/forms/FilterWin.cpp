/*
 * Builds the filter dialog in code and moves its settings between the controls and options. The
 * constructor creates the controls with their starting states and binds the handlers last;
 * FormCreate then loads options with the handlers active, so the check-box rules already apply to
 * it. Only "Ok" writes options, but switching to "Specifique" reads the cut flags from it. A
 * handler that changes a box sets off further handlers before it goes on, so the order of tests
 * and calls in them matters.
 */
#include "vanmoro/forms/FilterWin.h"

#include "Placement.h"

namespace vanmoro {

// The constructor does not set this pointer; whoever creates the form has to assign it.
TForm2* Form2 = nullptr;

namespace {

// owner is the form in every call, while parent is the control from whose area left and top are
// counted.
TLabel* PlaceLabel(TComponent* owner, TWinControl* parent, int left, int top, int width, const char* caption)
{
    TLabel* label = Place<TLabel>(owner, parent, left, top, width, 13);
    label->SetCaption(caption);
    return label;
}

// tabOrder counts within the parent, so each group starts again at 0.
TCheckBox* PlaceCheckBox(TComponent* owner, TWinControl* parent, int left, int top, int width,
                         const char* caption, int tabOrder)
{
    TCheckBox* box = Place<TCheckBox>(owner, parent, left, top, width, 17);
    box->SetCaption(caption);
    box->SetTabOrder(tabOrder);
    return box;
}

// Horizontal, no page, a small change of 1; the numbers are not shown.
TScrollBar* PlaceScrollBar(TComponent* owner, TWinControl* parent, int left, int top, int width,
                           int min, int max, int position, int largeChange, int tabOrder)
{
    TScrollBar* bar = Place<TScrollBar>(owner, parent, left, top, width, 13);
    // The range comes before the position, which has a meaning only within it.
    bar->SetKind(sbHorizontal);
    bar->SetRange(min, max);
    bar->SetPosition(position);
    bar->SetPageSize(0);
    bar->SetSmallChange(1);
    bar->SetLargeChange(largeChange);
    bar->SetTabOrder(tabOrder);
    return bar;
}

TGroupBox* PlaceGroup(TComponent* owner, TWinControl* parent, int top, int height, const char* caption,
                      int tabOrder)
{
    // The groups differ only in top and height. They are stacked with gaps of 7: 8 + 73 = 81, next
    // top 88; 88 + 137 = 225, next top 232; 232 + 73 = 305, buttons at 312.
    TGroupBox* group = Place<TGroupBox>(owner, parent, 0, top, 401, height);
    group->SetCaption(caption);
    group->SetTabOrder(tabOrder);
    return group;
}

}  // namespace

TForm2::TForm2(TComponent* Owner) : TForm(Owner)
{
    SetCaption("Form2");
    SetFont("MS Sans Serif", -11);
    SetBorderStyle(bsSizeable);
    SetOuterSize(409, 375);
    SetPosition(360, 273);
    // The calls follow the tab order of the form's children, not their place on it: the threshold
    // group comes last, with tab order 4, though it stands above the buttons.
    CreateAutomaticGroup();
    CreateSpecificGroup();
    CreateButtons();
    CreateThresholdGroup();
    BindHandlers();
}

void TForm2::CreateAutomaticGroup()
{
    GroupBox1 = PlaceGroup(this, this, 8, 73, "Filtre automatique", 0);
    CheckBox1 = PlaceCheckBox(this, GroupBox1, 8, 24, 57, "Auto", 0);
    CheckBox1->SetChecked(true);
    // The minimum of 1 matters: Button1Click divides by this position.
    ScrollBar1 = PlaceScrollBar(this, GroupBox1, 192, 48, 128, 1, 128, 1, 1, 1);
    Label1 = PlaceLabel(this, GroupBox1, 232, 24, 48, "Tolerance");
    Label2 = PlaceLabel(this, GroupBox1, 336, 48, 29, "Haute");
    Label3 = PlaceLabel(this, GroupBox1, 136, 48, 29, "Basse");
}

// "Coupe bas" and "Coupe haut" belong to the group box; the radio group is
// only the frame drawn around them.
void TForm2::CreateSpecificGroup()
{
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // the "c" would become part of it.
    GroupBox2 = PlaceGroup(this, this, 88, 137, "Filtres sp\xE9"
                                                "cifiques",
                           1);
    CheckBox2 = PlaceCheckBox(this, GroupBox2, 8, 24, 97, "Specifique", 0);
    RadioGroup1 = Place<TRadioGroup>(this, GroupBox2, 280, 16, 113, 113);
    RadioGroup1->SetCaption("Filtres");
    RadioGroup1->SetTabOrder(1);
    CheckBox3 = PlaceCheckBox(this, GroupBox2, 288, 40, 97, "Coupe bas", 2);
    CheckBox4 = PlaceCheckBox(this, GroupBox2, 288, 72, 97, "Coupe haut", 3);
    Label4 = PlaceLabel(this, GroupBox2, 104, 80, 73, "Largeur du filtre");
    // "Large" stands at the low end and "Etroit" at the high end, so a greater filterWidth means a
    // narrower filter.
    ScrollBar2 = PlaceScrollBar(this, GroupBox2, 80, 104, 121, 1, 1024, 1, 4, 4);
    Label5 = PlaceLabel(this, GroupBox2, 24, 104, 27, "Large");
    Label6 = PlaceLabel(this, GroupBox2, 216, 104, 24, "Etroit");
}

void TForm2::CreateButtons()
{
    Button1 = PlaceButton(this, this, 72, 312, "Ok", 2);
    Button2 = PlaceButton(this, this, 272, 312, "Annuler", 3);
}

void TForm2::CreateThresholdGroup()
{
    GroupBox3 = PlaceGroup(this, this, 232, 73, "Seuillage", 4);
    ScrollBar4 = PlaceScrollBar(this, GroupBox3, 136, 48, 121, 0, 4096, 0, 1, 0);
    CheckBox5 = PlaceCheckBox(this, GroupBox3, 24, 16, 97, "Seuil Absolu", 1);
    CheckBox6 = PlaceCheckBox(this, GroupBox3, 24, 48, 97, "Seuil D\xE9riv\xE9", 2);
    CheckBox6->SetChecked(true);
    // Covers all signed 16-bit values. The other bars start at 0 or 1, which is why Button1Click
    // can cast two of them to unsigned.
    ScrollBar3 = PlaceScrollBar(this, GroupBox3, 136, 16, 256, -32768, 32767, 0, 1, 3);
}

// Bound once the controls hold the states of the form, as a loaded form
// description binds them: setting those states runs no rule.
void TForm2::BindHandlers()
{
    OnCreate = Bind(this, &TForm2::FormCreate);
    CheckBox1->OnClick = Bind(this, &TForm2::CheckBox1Click);
    CheckBox2->OnClick = Bind(this, &TForm2::CheckBox2Click);
    CheckBox3->OnClick = Bind(this, &TForm2::CheckBox3Click);
    CheckBox4->OnClick = Bind(this, &TForm2::CheckBox4Click);
    Button1->OnClick = Bind(this, &TForm2::Button1Click);
    Button2->OnClick = Bind(this, &TForm2::Button2Click);
    CheckBox5->OnClick = Bind(this, &TForm2::CheckBox5Click);
    CheckBox6->OnClick = Bind(this, &TForm2::CheckBox6Click);
}

// Sets the controls from the stored settings, once, at creation.
void TForm2::FormCreate(TObject*)
{
    // The form starts with "Auto" checked, so only the else branch changes a state. It runs
    // CheckBox2Click, which unchecks "Auto" and loads the cut flags.
    if (options.autoMode)
        CheckBox1->SetChecked(true);
    else
        CheckBox2->SetChecked(true);
    // The bar holds the reciprocal of the tolerance: 0.25 gives position 4. A tolerance that is
    // zero, negative or has a reciprocal outside 1 to 128 gives 8.
    int tolerancePosition = 8;
    if (options.tolerance > 0.0f) {
        const int inverse = static_cast<int>(1.0 / options.tolerance);
        if (inverse >= 1 && inverse <= 128)
            tolerancePosition = inverse;
    }
    ScrollBar1->SetPosition(tolerancePosition);
    ScrollBar2->SetPosition(static_cast<int>(options.filterWidth));
    ScrollBar3->SetPosition(options.absoluteThreshold);
    ScrollBar4->SetPosition(static_cast<int>(options.derivedLevel));
    if (options.useAbsoluteThreshold)
        CheckBox5->SetChecked(true);
    else
        CheckBox6->SetChecked(true);
}

// "Ok": stores the controls. With neither mode box checked the mode stays.
void TForm2::Button1Click(TObject*)
{
    if (CheckBox1->Checked())
        options.autoMode = 1;
    if (CheckBox2->Checked())
        options.autoMode = 0;
    // In automatic mode both cut boxes are off, so both flags are stored as 0 and the earlier
    // choice of cut is not kept.
    options.lowCut = CheckBox3->Checked() ? 1 : 0;
    options.highCut = CheckBox4->Checked() ? 1 : 0;
    // Position 1 stores 1.0 and position 128 stores 0.0078125.
    options.tolerance = static_cast<float>(1.0 / ScrollBar1->Position());
    options.filterWidth = static_cast<std::uint32_t>(ScrollBar2->Position());
    options.absoluteThreshold = ScrollBar3->Position();
    options.derivedLevel = static_cast<std::uint32_t>(ScrollBar4->Position());
    options.useAbsoluteThreshold = CheckBox5->Checked() ? 1 : 0;
    Close();
}

// "Annuler": the controls keep what the user gave them, options does not.
void TForm2::Button2Click(TObject*)
{
    Close();
}

// The check-box rules. Each state change they make runs the rule of the box
// changed, so the boxes settle into: one of "Auto" and "Specifique"; in
// automatic mode no cut box; in specific mode one of the two cut boxes; one
// of the two threshold boxes.

void TForm2::CheckBox1Click(TObject*)
{
    // When "Auto" is clicked while "Specifique" is on, unchecking CheckBox2 runs its rule, which
    // unchecks CheckBox1; that runs this rule again with both off, and its last branch checks
    // CheckBox1 to stay. The same branch restores an "Auto" that the user tries to uncheck.
    if (CheckBox2->Checked()) {
        CheckBox2->SetChecked(false);
        // This runs the cut box's own rule, which unchecks it when "Specifique" is off. On a
        // switch to "Specifique" it happens nested, before CheckBox2Click loads the cut flags.
        CheckBox3->SetState(cbGrayed);
        CheckBox4->SetState(cbGrayed);
    } else if (!CheckBox1->Checked()) {
        CheckBox1->SetChecked(true);
    }
}

void TForm2::CheckBox2Click(TObject*)
{
    if (CheckBox1->Checked()) {
        CheckBox1->SetChecked(false);
        // Each call may run the cut rules, so the second has the last word. With lowCut 0 and
        // highCut 1, CheckBox3 first stays on, as one cut is required, and checking CheckBox4 then
        // turns it off. With both flags 0, CheckBox3 ends up on.
        CheckBox3->SetChecked(options.lowCut != 0);
        CheckBox4->SetChecked(options.highCut != 0);
    } else if (!CheckBox2->Checked()) {
        CheckBox2->SetChecked(true);
    }
}

void TForm2::CheckBox3Click(TObject*)
{
    // The mode is tested first, so in automatic mode a click is undone at once. In specific mode
    // the box clicked last wins, and the one that is on cannot be switched off by itself.
    if (!CheckBox2->Checked())
        CheckBox3->SetChecked(false);
    else if (CheckBox4->Checked())
        CheckBox4->SetChecked(false);
    else if (!CheckBox3->Checked())
        CheckBox3->SetChecked(true);
}

void TForm2::CheckBox4Click(TObject*)
{
    // Mirrors CheckBox3Click, and the two run each other through SetChecked, so a change to one
    // needs its counterpart here. The chain ends when a rule finds its own box on and the other
    // off.
    if (!CheckBox2->Checked())
        CheckBox4->SetChecked(false);
    else if (CheckBox3->Checked())
        CheckBox3->SetChecked(false);
    else if (!CheckBox4->Checked())
        CheckBox4->SetChecked(true);
}

void TForm2::CheckBox5Click(TObject*)
{
    // With "Seuil Absolu" clicked while the other is on, CheckBox6 goes off, its rule takes
    // CheckBox5 off, and the nested run of this rule finds both off and checks CheckBox5 again.
    if (CheckBox6->Checked())
        CheckBox6->SetChecked(false);
    else if (!CheckBox5->Checked())
        CheckBox5->SetChecked(true);
}

void TForm2::CheckBox6Click(TObject*)
{
    // Without the last branch, a click on the checked box would leave neither threshold chosen.
    if (CheckBox5->Checked())
        CheckBox5->SetChecked(false);
    else if (!CheckBox6->Checked())
        CheckBox6->SetChecked(true);
}

}  // namespace vanmoro
