/*
 * Asks for a file through one script shared by all dialogs or, when none is set, the toolkit's
 * chooser.
 */
#include "vanmoro/platform/TOpenDialog.h"

#include "afm/fltk/FileChooser.h"
#include "vanmoro/platform/AnsiText.h"

namespace vanmoro {

namespace {
TOpenDialog::ExecuteScript& ExecuteScriptSlot()
{
    static TOpenDialog::ExecuteScript script;
    return script;
}

bool IsPattern(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}
}  // namespace

void TOpenDialog::SetExecuteScript(ExecuteScript script)
{
    ExecuteScriptSlot() = std::move(script);
}

bool TOpenDialog::Execute()
{
    if (ExecuteScriptSlot())
        return ExecuteScriptSlot()(*this);
    return RunChooser();
}

bool TOpenDialog::RunChooser()
{
    // A pattern such as "*.txt" becomes the filter, with initialDir_ as the starting place; a
    // plain name is itself the starting place, under "*".
    const bool pattern = IsPattern(fileName_);
    const char* chosen = afm::FileChooser::ask(AnsiToUtf8(title_).c_str(), pattern ? fileName_.c_str() : "*",
                                               pattern ? initialDir_.c_str() : fileName_.c_str());
    // Cancelling leaves fileName_ as it was, pattern included.
    if (!chosen)
        return false;
    fileName_ = chosen;
    return true;
}

}  // namespace vanmoro
