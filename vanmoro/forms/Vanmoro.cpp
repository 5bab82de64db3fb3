// Vanmoro: the main form, the hidden filter options dialog, the event loop.
// Whatever way it ends, the program ends with status 0.

#include "vanmoro/platform/Exception.h"
#include "vanmoro/forms/FilterWin.h"
#include "vanmoro/forms/MainWin.h"
#include "vanmoro/platform/TApplication.h"

int main()
{
    using namespace vanmoro;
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
