#include "ostrel/app/Dialogs.h"

#include <FL/fl_ask.H>

#include "afm/fltk/FileChooser.h"

namespace ostrel {

static const char* toolkitChooser(const char* title, const char* pattern, const char* start)
{
    return afm::FileChooser::ask(title, pattern, start);
}

static void toolkitAlert(const char* text)
{
    fl_alert("%s", text);
}

Dialogs::FileChooser Dialogs::chooser = toolkitChooser;
Dialogs::Alert Dialogs::alerter = toolkitAlert;

const char* Dialogs::chooseFile(const char* title, const char* pattern, const char* start)
{
    return chooser(title, pattern, start);
}

void Dialogs::alert(const char* text)
{
    alerter(text);
}

void Dialogs::replace(FileChooser newChooser, Alert newAlerter)
{
    chooser = newChooser != nullptr ? newChooser : toolkitChooser;
    alerter = newAlerter != nullptr ? newAlerter : toolkitAlert;
}

}  // namespace ostrel
