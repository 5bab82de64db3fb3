#include "FormWindow.h"

#include <FL/Fl.H>

#include "vanmoro/platform/TForm.h"

namespace vanmoro {

FormWindow::FormWindow(TForm* form) : Fl_Window(100, 100), form_(form)
{
    end();
    callback(CloseThunk, form);
}

void FormWindow::draw()
{
    Fl_Window::draw();
    form_->Paint();
}

// The toolkit calls this for the close box and for the Escape key; a form
// closes on the close box only, as neither button is a cancel button.
void FormWindow::CloseThunk(Fl_Widget*, void* form)
{
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    static_cast<TForm*>(form)->CloseRequested();
}

}  // namespace vanmoro
