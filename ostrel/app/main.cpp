#include <cstdio>

#include <FL/Fl.H>

#include "ostrel/app/gui.h"
#include "ostrel/images/Trace.h"

// The arguments are not used: Ostrel has no options.
int main(int, char**)
{
    ostrel::trace("\n %s \n", ostrel::gui::webAddress());
    Fl::visual(FL_RGB);
    ostrel::gui* app = new ostrel::gui;
    app->show();
    const int status = Fl::run();
    delete app;
    ostrel::trace("\n %s \n", ostrel::gui::webAddress());
    return status;
}
