#pragma once

#include <functional>
#include <string>

#include "vanmoro/platform/TComponent.h"

namespace vanmoro {

// The dialog that asks for a file to open. A FileName holding '*' or '?'
// is a name pattern: the dialog lists only the files that match it, in
// InitialDir (the current folder when empty). After a successful Execute,
// FileName is the chosen file's path as the system spells it. The dialog is
// the toolkit's file chooser with its name field mended, so that a name
// typed over the folder shown lands in that folder.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* Owner) : TComponent(Owner) {}

    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& FileName() const { return fileName_; }
    void SetInitialDir(const std::string& folder) { initialDir_ = folder; }
    const std::string& InitialDir() const { return initialDir_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Asks the user; false when the dialog is cancelled.
    bool Execute();

    // Lets tests play the user: the script gets the dialog as Execute found
    // it, sets FileName to the chosen file and returns true, or returns
    // false to cancel. An empty script restores the toolkit's chooser.
    using ExecuteScript = std::function<bool(TOpenDialog& dialog)>;
    static void SetExecuteScript(ExecuteScript script);

private:
    bool RunChooser();

    std::string fileName_;
    std::string initialDir_;
    std::string title_ = "Ouvrir";
};

}  // namespace vanmoro
