#pragma once

#include <FL/Fl_Window.H>

namespace vanmoro {

class TForm;

// The toolkit window behind a form: paints the form after its controls and
// hands close requests to it.
class FormWindow : public Fl_Window {
public:
    FormWindow(TForm* form);
    void draw() override;

private:
    static void CloseThunk(Fl_Widget* widget, void* form);

    TForm* form_;
};

}  // namespace vanmoro
