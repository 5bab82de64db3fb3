/*
 * Creates a widget while FLTK's current group is null, so no open group adopts it, then restores
 * that group.
 */
#pragma once

#include <FL/Fl_Group.H>

#include "vanmoro/platform/TControl.h"

namespace vanmoro {

template <class Widget>
Widget* TControl::Detached()
{
    Fl_Group* const building = Fl_Group::current();
    Fl_Group::current(nullptr);
    Widget* widget = new Widget(0, 0, 0, 0);
    Fl_Group::current(building);
    return widget;
}

}  // namespace vanmoro
