#include "TGroupBox.h"

#include <FL/Fl_Group.H>

TGroupBox::TGroupBox(TComponent* Owner) : TWinControl(Owner, Detached<Fl_Group>())
{
    Widget()->box(FL_ENGRAVED_FRAME);
    Widget()->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
}
