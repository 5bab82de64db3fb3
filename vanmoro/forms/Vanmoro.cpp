// Vanmoro: the main form, the hidden filter options dialog, the event loop.
// Whatever way it ends, the program ends with status 0. "--version" alone
// prints the program's name and version instead; one other argument that is
// not an option names a file to open at start, as "Ouvrir" opens it. Other
// arguments are not used.

#include <cstdio>
#include <cstring>

#include "afm/Version.h"
#include "vanmoro/platform/Exception.h"
#include "vanmoro/forms/FilterWin.h"
#include "vanmoro/forms/MainWin.h"
#include "vanmoro/platform/TApplication.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vanmoro %s\n", AFM_VERSION);
        return 0;
    }
    using namespace vanmoro;
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0')
            Form1->OpenFile(argv[1]);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    }
    return 0;
}
