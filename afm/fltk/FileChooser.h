#pragma once

namespace afm {

// The toolkit's file chooser, with the "Filename:" field mended. In this
// toolkit version the field turns a name typed over its selected folder
// path into the process's current folder followed by that name, and moves
// the cursor to the front, so that the next key lands before it: typing
// "sa" gives "<cwd>/a<cwd>/s". Here a relative name is completed against the
// folder the chooser shows before the toolkit sees it, and the cursor stays
// behind what was typed; absolute paths and "~" or "$" names are the
// toolkit's business as before. Used by both programs.
class FileChooser {
public:
    // Shows the chooser modally, starting in folder (the current folder when
    // null or empty), listing the names that match pattern. The chosen path,
    // or null when cancelled; the text stays valid until the next call.
    static const char* ask(const char* title, const char* pattern, const char* folder);
};

}  // namespace afm
