#include <cstdio>

#include <FL/Fl.H>

#include "gui.h"

// The arguments are not used: Ostrel has no options.
int main(int, char**)
{
    std::printf("\n %s \n", gui::webAddress());
    Fl::visual(FL_RGB);
    gui* app = new gui;
    app->show();
    const int status = Fl::run();
    delete app;
    std::printf("\n %s \n", gui::webAddress());
    return status;
}
