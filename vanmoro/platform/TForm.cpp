/*
 * Runs a top-level window with its optional menu bar, modal showing and painting. Size changes go
 * through ResizeWindow, which adds the menu's height to the client height, and end in
 * UpdatePlacement, which fits the bar and the size limits. Close serves both kinds of showing: it
 * ends a modal loop, or terminates the application when the form is the main one. Drawing from the
 * canvas depends on painting_, which tells a repaint in progress from drawing at other times.
 */
#include "vanmoro/platform/TForm.h"

#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>

#include "FormWindow.h"
#include "vanmoro/platform/TApplication.h"
#include "vanmoro/platform/TCanvas.h"
#include "vanmoro/platform/TMainMenu.h"

namespace vanmoro {

namespace {
TForm::ModalScript& ModalScriptSlot()
{
    static TForm::ModalScript script;
    return script;
}

// A top-level window: built outside any group, or it would become a subwindow.
FormWindow* NewWindow(TForm* form)
{
    // FLTK adds a new widget to the current group, so none may be current here.
    Fl_Group::current(nullptr);
    FormWindow* window = new FormWindow(form);
    Fl_Group::current(nullptr);
    return window;
}
}  // namespace

TForm::TForm(TComponent* Owner)
    : TWinControl(Owner, NewWindow(this)), Canvas(new TCanvas(this))
{
    window_ = static_cast<FormWindow*>(Group());
}

TForm::~TForm()
{
    // The controls go first: their widgets live in the window.
    DestroyComponents();
    // A menu owned elsewhere outlives the form; detaching makes it forget the form and the bar, so
    // its destructor won't call back into a freed object.
    if (menu_)
        menu_->Detach();
    delete Canvas;
}

void TForm::BeforeDestruction()
{
    if (OnDestroy)
        OnDestroy(this);
}

void TForm::AfterConstruction()
{
    if (OnCreate)
        OnCreate(this);
}

Fl_Window* TForm::Window() const
{
    return window_;
}

int TForm::ClientOriginY() const
{
    return menuBar_ ? kMenuHeight : 0;
}

void TForm::SetPosition(int left, int top)
{
    SetBounds(left, top, Width(), Height());
}

void TForm::SetClientSize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    ResizeWindow();
}

void TForm::SetOuterSize(int width, int height)
{
    // An outer size of 300 x 200 gives a client area of 300 - 8 = 292 by 200 - 8 - 19 = 173.
    SetClientSize(width - 2 * kBorderWidth, height - 2 * kBorderWidth - kTitleHeight);
}

void TForm::ResizeWindow()
{
    // A client height of 173 makes the window 198 high with a menu and 173 without.
    SetBounds(Left(), Top(), clientWidth_, clientHeight_ + ClientOriginY());
}

void TForm::UpdatePlacement()
{
    TWinControl::UpdatePlacement();
    if (menuBar_)
        menuBar_->resize(0, 0, clientWidth_, kMenuHeight);
    UpdateSizeRange();
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    UpdateSizeRange();
}

// A single border fixes the size; a sizeable one lets the user resize the
// window while the controls keep their places.
void TForm::UpdateSizeRange()
{
    if (borderStyle_ == bsSingle)
        window_->size_range(Width(), Height(), Width(), Height());
    else
        window_->size_range(1, 1, 0, 0);
}

void TForm::SetFont(const std::string& name, int height)
{
    fontName_ = name;
    // Only the magnitude counts: -11 and 11 both give size 11.
    SetFontSize(std::abs(height));
    window_->labelsize(FontSize());
}

void TForm::SetMenu(TMainMenu* menu)
{
    // The old menu lets go of the bar first, since the bar may be deleted below or handed to the
    // new menu.
    if (menu_)
        menu_->Detach();
    menu_ = menu;
    if (menu_ && !menuBar_) {
        Fl_Group::current(nullptr);
        menuBar_ = new Fl_Menu_Bar(0, 0, clientWidth_, kMenuHeight);
        menuBar_->textsize(FontSize() + 1);
        window_->insert(*menuBar_, 0);
    } else if (!menu_ && menuBar_) {
        // Detach has already cleared the bar's table. The bar is taken out of the window before it
        // is deleted.
        window_->remove(menuBar_);
        delete menuBar_;
        menuBar_ = nullptr;
    }
    if (menu_)
        menu_->AttachTo(this, menuBar_);
    // ClientOriginY changes when the bar comes or goes, so the window is resized to keep the
    // client area's height.
    ResizeWindow();
}

void TForm::Show()
{
    window_->show();
}

void TForm::Hide()
{
    window_->hide();
}

bool TForm::Visible() const
{
    return window_->shown() && window_->visible();
}

void TForm::SetModalScript(ModalScript script)
{
    ModalScriptSlot() = std::move(script);
}

int TForm::ShowModal()
{
    // Resets what an earlier showing left behind.
    modalResult_ = mrNone;
    modal_ = true;
    if (ModalScriptSlot())
        ModalScriptSlot()(*this);
    else
        RunModalLoop();
    // Still modal when the script left the form open, the window was hidden without Close, or the
    // application terminated; Close then turns mrNone into mrCancel.
    if (modal_)
        Close();
    return modalResult_;
}

void TForm::RunModalLoop()
{
    // The modal state has to be set before the window is shown.
    window_->set_modal();
    Show();
    while (modal_ && window_->shown() && !Application->Terminated())
        Fl::wait();
    window_->set_non_modal();
}

void TForm::Close()
{
    // A modal main form only ends its modal showing here; the application goes on. The form is
    // hidden, not freed, so the caller can still read its fields.
    if (modal_) {
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
        modal_ = false;
    } else if (Application->MainForm() == this) {
        Application->Terminate();
    }
    Hide();
}

void TForm::CloseRequested()
{
    Close();
}

void TForm::Paint()
{
    // Set around OnPaint so that canvas calls made from it neither switch the drawing target nor
    // flush.
    painting_ = true;
    if (OnPaint)
        OnPaint(this);
    painting_ = false;
}

bool TForm::BeginScreenDrawing()
{
    if (!Visible())
        return false;
    // During painting the toolkit has already made the window current.
    if (!painting_)
        window_->make_current();
    return true;
}

void TForm::EndScreenDrawing()
{
    // Outside painting, flushing brings the drawing to the screen without waiting for the event
    // loop.
    if (!painting_)
        Fl::flush();
}

}  // namespace vanmoro
