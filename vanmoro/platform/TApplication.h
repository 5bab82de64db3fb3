#pragma once

#include <functional>
#include <string>

#include "vanmoro/platform/TComponent.h"

namespace vanmoro {

class Exception;
class TForm;

// The buttons and icon of a message box, and the buttons that close it.
enum MessageBoxFlags { MB_OK = 0x0, MB_YESNO = 0x4, MB_ICONWARNING = 0x30 };
enum MessageBoxResult { IDOK = 1, IDYES = 6, IDNO = 7 };

// The program: creates the forms, runs the toolkit's event loop while the
// main form is open, and shows the exceptions that escape event handlers.
// It owns the forms and frees them when it is freed at program end.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();

    // Builds a form owned by the application into reference; the first one
    // becomes the main form, which Run shows. The reference is set before
    // the form's OnCreate runs, and cleared if the construction throws.
    template <class Form>
    void CreateForm(Form*& reference);

    // Shows the main form and handles events until it closes or Terminate
    // is called. An exception escaping a handler is shown and the loop goes on.
    void Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    void ShowException(const Exception* exception);

    // A modal message box; text and caption are in the source code page.
    // flags choose the buttons (MB_OK, or MB_YESNO) and may add
    // MB_ICONWARNING; the result is the button pressed (IDOK, IDYES, IDNO).
    // The close box and Escape answer IDNO to a question.
    int MessageBox(const std::string& text, const std::string& caption, int flags = MB_OK);
    // Lets tests play the user of the message box: the script runs in its
    // place and returns the button pressed. An empty script restores the box.
    using MessageScript = std::function<int(const std::string& text, const std::string& caption, int flags)>;
    static void SetMessageScript(MessageScript script);

    TForm* MainForm() const { return mainForm_; }

protected:
    void ComponentRemoved(TComponent* component) override;

private:
    void Adopt(TForm* form);
    void HandleEvents();

    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

// The one application object of the program.
extern TApplication* Application;

}  // namespace vanmoro

#include "vanmoro/platform/TForm.h"

namespace vanmoro {

template <class Form>
void TApplication::CreateForm(Form*& reference)
{
    reference = nullptr;  // stays so when the construction throws
    reference = new Form(this);
    Adopt(reference);
    reference->AfterConstruction();
}

}  // namespace vanmoro
