/*
 * Builds a label from a toolkit box, non-windowed, with left-aligned text inside.
 */
#include "vanmoro/platform/TLabel.h"

#include "DetachedWidget.h"

#include <FL/Fl_Box.H>

namespace vanmoro {

TLabel::TLabel(TComponent* Owner) : TControl(Owner, Detached<Fl_Box>(), false)
{
    Widget()->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
}

}  // namespace vanmoro
