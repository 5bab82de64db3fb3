#pragma once

#include "vanmoro/platform/TOpenDialog.h"

namespace vanmoro {

// The dialog that asks for the name of a file to write: the open dialog
// under its own title. The chosen file need not exist yet.
class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* Owner) : TOpenDialog(Owner) { SetTitle("Enregistrer sous"); }
};

}  // namespace vanmoro
