#include <cstdio>
#include <cstring>

#include <FL/Fl.H>

#include "afm/Version.h"
#include "ostrel/app/gui.h"
#include "ostrel/images/Trace.h"

// "--version" alone prints the program's name and version and ends; one
// other argument that is not an option names a file to load at start, as the
// load commands would load it. Other arguments are not used: Ostrel has no
// other options.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ostrel %s\n", AFM_VERSION);
        return 0;
    }
    ostrel::trace("\n %s \n", ostrel::gui::webAddress());
    Fl::visual(FL_RGB);
    ostrel::gui* app = new ostrel::gui;
    app->show();
    if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0')
        app->open(argv[1]);
    const int status = Fl::run();
    delete app;
    ostrel::trace("\n %s \n", ostrel::gui::webAddress());
    return status;
}
