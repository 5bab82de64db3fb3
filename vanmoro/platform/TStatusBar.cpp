/*
 * A sunken box whose text is the control's caption.
 */
#include "vanmoro/platform/TStatusBar.h"

#include "DetachedWidget.h"

#include <FL/Fl_Box.H>

namespace vanmoro {

TStatusBar::TStatusBar(TComponent* Owner) : TControl(Owner, Detached<Fl_Box>(), true)
{
    Widget()->box(FL_THIN_DOWN_BOX);
    // Clipping keeps text wider than the strip inside it.
    Widget()->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}

void TStatusBar::SetSimpleText(const std::string& text)
{
    SetCaption(text);
}

}  // namespace vanmoro
