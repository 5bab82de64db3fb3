/*
 * Drives the FLTK event loop for the program and puts up its message boxes. The first form handed
 * to Adopt becomes the main form; Run shows it and handles events until it is hidden or freed or
 * terminated_ is set. An exception thrown by a handler ends that one turn of the loop as an alert.
 */
#include "vanmoro/platform/TApplication.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include "vanmoro/platform/AnsiText.h"
#include "vanmoro/platform/Exception.h"
#include "vanmoro/platform/TForm.h"

namespace vanmoro {

namespace {
TApplication& TheApplication()
{
    static TApplication application;
    return application;
}
}  // namespace

TApplication* Application = &TheApplication();

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication()
{
    // Done here rather than left to the base destructor: while this body runs, each removal still
    // reaches this class's ComponentRemoved, which clears mainForm_.
    DestroyComponents();
}

void TApplication::Initialize()
{
    terminated_ = false;
    Fl::visual(FL_RGB);
}

void TApplication::Adopt(TForm* form)
{
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::ComponentRemoved(TComponent* component)
{
    if (component == mainForm_)
        mainForm_ = nullptr;
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    mainForm_->Show();
    // mainForm_ is tested on every turn because a handler may free the form, and ComponentRemoved
    // then nulls the pointer.
    while (!terminated_ && mainForm_ && mainForm_->Visible())
        HandleEvents();
}

void TApplication::HandleEvents()
{
    try {
        Fl::wait();
    } catch (const Exception& exception) {
        ShowException(&exception);
    } catch (const std::exception& failure) {
        const Exception exception(failure.what());
        ShowException(&exception);
    }
}

void TApplication::ShowException(const Exception* exception)
{
    fl_alert("%s", AnsiToUtf8(exception->Message()).c_str());
}

namespace {
TApplication::MessageScript& MessageScriptSlot()
{
    static TApplication::MessageScript script;
    return script;
}
}  // namespace

void TApplication::SetMessageScript(MessageScript script)
{
    MessageScriptSlot() = std::move(script);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags)
{
    if (MessageScriptSlot())
        return MessageScriptSlot()(text, caption, flags);
    const std::string title = AnsiToUtf8(caption), shown = AnsiToUtf8(text);
    fl_message_title(title.c_str());
    // Tested before the icon, so MB_YESNO with MB_ICONWARNING (0x34) asks the question and the
    // icon flag changes nothing. Button 1 is "Oui"; Escape yields 0, hence IDNO.
    if ((flags & MB_YESNO) == MB_YESNO)
        return fl_choice("%s", "Non", "Oui", nullptr, shown.c_str()) == 1 ? IDYES : IDNO;
    if (flags & MB_ICONWARNING)
        fl_alert("%s", shown.c_str());
    else
        fl_message("%s", shown.c_str());
    return IDOK;
}

}  // namespace vanmoro
