#include "ostrel/app/gui.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Window.H>

#include "ostrel/app/Sigwidget.h"
#include "ostrel/images/ImageAFM.h"

namespace ostrel {

static const char WEB_ADDRESS[] = "https://afm-cleaning.example.org/";

// Colours are indices of the toolkit's default colour map.
static const Fl_Color WINDOW_GREY = 15;      // #AAAAAA
static const Fl_Color FIELD_GREY = 8;        // #555555
static const Fl_Color INFOS_GREY = 17;       // #555555
static const Fl_Color VIEWS_BLUE = 96;       // #00003F
static const Fl_Color VIEWS_SELECTION = 37;  // #3D3D3D
static const Fl_Align ALIGN_TOP_LEFT = FL_ALIGN_TOP | FL_ALIGN_LEFT;

// Row layout: text, shortcut, callback, user data, flags, label type, font,
// size, colour. The commands are attached by the constructor (rows 1 to 5).
static Fl_Menu_Item menuTable[] = {
    {"File", 0, nullptr, nullptr, FL_SUBMENU, FL_NORMAL_LABEL, 0, 14, FL_BLACK},
    {"Load AFM", FL_CTRL + 'k', nullptr, nullptr, 0, FL_NORMAL_LABEL, 0, 14, FL_BLACK},
    {"Save AFM", FL_CTRL + 'l', nullptr, nullptr, 0, FL_NORMAL_LABEL, 0, 14, FL_BLACK},
    {"Load PNM", FL_CTRL + 'o', nullptr, nullptr, 0, FL_NORMAL_LABEL, 0, 14, FL_BLACK},
    {"Save PNM", FL_CTRL + 'p', nullptr, nullptr, 0, FL_NORMAL_LABEL, 0, 14, FL_BLACK},
    {"Quit", FL_ALT + FL_F + 4, nullptr, nullptr, 0, FL_NORMAL_LABEL, 0, 14, FL_BLACK},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Info", 0, nullptr, nullptr, FL_SUBMENU, FL_NORMAL_LABEL, 0, 14, FL_BLACK},
    {WEB_ADDRESS, 0, nullptr, nullptr, 0, FL_NORMAL_LABEL, 0, 14, FL_BLACK},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};

// Two of the indices above hold other colours in this toolkit version's
// default map (15 a navy blue, 17 a pale cream that makes the white text of
// the information field unreadable); the map is given the values the window
// was designed with.
static void setDesignColours()
{
    Fl::set_color(WINDOW_GREY, 0xAA, 0xAA, 0xAA);
    Fl::set_color(INFOS_GREY, 0x55, 0x55, 0x55);
}

// The close box hides the window, which ends the event loop, as the
// toolkit's own window callback does; the Escape key, which the toolkit
// sends to the same callback, would close it with a result not saved.
static void closeWindow(Fl_Widget* window, void*)
{
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    window->hide();
}

const char* gui::webAddress()
{
    return WEB_ADDRESS;
}

gui::gui() : afmFolder("../data/img_afm/"), pnmFolder("../data/img_pnm/")
{
    setDesignColours();
    window = new Fl_Window(600, 400, "Ostrel");
    window->box(FL_UP_BOX);
    window->color(WINDOW_GREY);
    window->selection_color(FL_WHITE);
    window->labelcolor(FL_WHITE);
    window->user_data(this);
    window->callback(closeWindow);
    buildMenu();
    buildViews();
    buildFields();
    window->end();
    // Resizing the window scales every child; in the views group only the right view stretches.
    window->resizable(window);
}

gui::~gui()
{
    delete scan;
}

void gui::show()
{
    window->show();
}

void gui::buildMenu()
{
    Fl_Menu_Bar* menuBar = new Fl_Menu_Bar(0, 0, 600, 25);
    menuTable[1].callback(cbLoadAfm, this);
    menuTable[2].callback(cbSaveAfm, this);
    menuTable[3].callback(cbLoadPnm, this);
    menuTable[4].callback(cbSavePnm, this);
    menuTable[5].callback(cbQuit, this);
    menuBar->menu(menuTable);
}

static Sigwidget* newHiddenView(int x, int y)
{
    Sigwidget* view = new Sigwidget(x, y, 256, 256, nullptr);
    view->hide();
    view->deactivate();
    return view;
}

void gui::buildViews()
{
    Fl_Group* views = new Fl_Group(6, 128, 588, 266);
    views->box(FL_FLAT_BOX);
    views->color(VIEWS_BLUE);
    views->selection_color(VIEWS_SELECTION);
    srcView = newHiddenView(11, 133);
    dstView = newHiddenView(334, 133);
    views->resizable(dstView);
    buildButtons();
    views->end();
}

static Fl_Button* newButton(int y, const char* label, Fl_Callback* command, gui* owner)
{
    Fl_Button* button = new Fl_Button(270, y, 50, 25, label);
    button->callback(command, owner);
    return button;
}

static Fl_Group* newButtonGroup(int y, int h, const char* label)
{
    Fl_Group* group = new Fl_Group(270, y, 50, h, label);
    group->labelcolor(FL_WHITE);
    return group;
}

void gui::buildButtons()
{
    Fl_Group* column = new Fl_Group(270, 145, 50, 235);
    Fl_Group* autoGroup = newButtonGroup(155, 82, "Auto :");
    newButton(157, "Auto", cbAuto, this)->shortcut(FL_CTRL + ' ');
    newButton(184, "LO Cut", cbAutoLoCut, this);
    newButton(211, "HI Cut", cbAutoHiCut, this);
    autoGroup->end();
    Fl_Group* manualGroup = newButtonGroup(274, 106, "Manual :");
    newButton(274, "FFT", cbFFT, this);
    newButton(355, "FFTR", cbFFTR, this);
    newButton(301, "LO Cut", cbFilterLo, this);
    newButton(328, "HI Cut", cbFilterHi, this);
    manualGroup->end();
    column->end();
}

static Fl_Value_Input* newValueField(int y, const char* label, double maximum, double value)
{
    Fl_Value_Input* field = new Fl_Value_Input(502, y, 85, 20, label);
    field->color(FIELD_GREY);
    field->maximum(maximum);
    field->step(1);
    field->value(value);
    field->textcolor(FL_WHITE);
    field->align(ALIGN_TOP_LEFT);
    return field;
}

void gui::buildFields()
{
    tolerance = newValueField(98, "tolerance :", 100, 12);
    bandWidth = newValueField(49, "band width :", 100000000, 40);
    infos = new Fl_Output(10, 46, 481, 74, "Infos : ");
    // Multi-line and read-only: in this toolkit version the read-only bit is
    // part of the type, so the multi-line output type, not the input one.
    infos->type(FL_MULTILINE_OUTPUT);
    infos->color(INFOS_GREY);
    infos->selection_color(FL_BLACK);
    infos->textsize(10);
    infos->textcolor(FL_WHITE);
    infos->align(ALIGN_TOP_LEFT);
}

}  // namespace ostrel
