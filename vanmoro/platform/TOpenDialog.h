#pragma once

#include <functional>
#include <string>

#include "vanmoro/platform/TComponent.h"

namespace vanmoro {

// The dialog that asks for a file to open. A FileName holding '*' or '?'
// is a name pattern: the dialog lists only the files that match it. After a
// successful Execute, FileName is the chosen file's path as the system
// spells it.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* Owner) : TComponent(Owner) {}

    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& FileName() const { return fileName_; }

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
};

}  // namespace vanmoro
