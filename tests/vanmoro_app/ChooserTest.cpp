// The file dialogs as a user types into them: a name typed over the folder
// shown lands in that folder, a full path where it points. Real key events
// reach the toolkit's chooser, so these take the display in turn.

#include <string>

#include <sys/stat.h>

#include "AppFixture.h"
#include "tests/support/ChooserKeys.h"
#include "tests/support/TestFiles.h"

using namespace vanmoro;

namespace {

class VanmoroAppChooser : public VanmoroForms {
protected:
    // The dialog as the program runs it, answered by keys.
    void OpenTyped(const std::string& text)
    {
        TOpenDialog::SetExecuteScript(nullptr);
        ChooserKeys keys("Ouvrir", text);
        Form1->Ouvrir1->Click();
        EXPECT_TRUE(keys.delivered());
    }
    void SaveTyped(const std::string& text)
    {
        TOpenDialog::SetExecuteScript(nullptr);
        ChooserKeys keys("Enregistrer sous", text);
        Form1->Enregistrersous1->Click();
        EXPECT_TRUE(keys.delivered());
    }
};

TEST_F(VanmoroAppChooser, TypedNamesOpenTheScanTheyName)
{
    ScratchDir scans, elsewhere;
    const std::string first = scans.file("first.000"), typed = scans.file("typed.000"),
                      far = elsewhere.file("far.000");
    writeBytes(first, readBytes(StripedScan(64, 64)));
    writeBytes(typed, readBytes(StripedScan(64, 64, 2)));
    writeBytes(far, readBytes(StripedScan(64, 64, 3)));
    Open(first);  // the dialog now starts in the scans' folder

    OpenTyped("typed.000");
    EXPECT_TRUE(SameSignal(Form1->leftSignal, LoadedSignal(typed)));
    OpenTyped(far);
    EXPECT_TRUE(SameSignal(Form1->leftSignal, LoadedSignal(far)));

    // The save dialog starts where the last scan was opened.
    Form1->Button2->Click();
    SaveTyped("saved.000");
    EXPECT_TRUE(SameSignal(LoadedSignal(elsewhere.file("saved.000")), LoadedSignal(far)));
}

}  // namespace
