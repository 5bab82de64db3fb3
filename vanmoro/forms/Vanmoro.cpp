// Vanmoro: the main form, the hidden filter options dialog, the event loop.
// Whatever way it ends, the program ends with status 0.

#include "Exception.h"
#include "FilterWin.h"
#include "MainWin.h"
#include "TApplication.h"

int main()
{
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    }
    return 0;
}
