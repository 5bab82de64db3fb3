/*
 * Builds a group box from a plain toolkit group, with an engraved frame and its caption inside the
 * top-left corner.
 */
#include "vanmoro/platform/TGroupBox.h"

#include "DetachedWidget.h"

#include <FL/Fl_Group.H>

namespace vanmoro {

TGroupBox::TGroupBox(TComponent* Owner) : TWinControl(Owner, Detached<Fl_Group>())
{
    Widget()->box(FL_ENGRAVED_FRAME);
    Widget()->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
}

}  // namespace vanmoro
