/*
 * Sends each file choice, alert and question through a static function pointer that starts at the
 * toolkit's version and that replace() can swap, so the commands calling it stay the same under a
 * script of answers.
 */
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
    // Messages carry file paths; passed as an argument, a percent sign in one is printed rather
    // than read as a directive.
    fl_alert("%s", text);
}

// The toolkit's first button is the one Escape and the close box answer.
static bool toolkitQuestion(const char* text, const char* refuse, const char* accept)
{
    // fl_choice returns the index of the button, 0 for refuse and 1 for accept; the null label
    // leaves out the third.
    return fl_choice("%s", refuse, accept, nullptr, text) == 1;
}

Dialogs::FileChooser Dialogs::chooser = toolkitChooser;
Dialogs::Alert Dialogs::alerter = toolkitAlert;
Dialogs::Question Dialogs::asker = toolkitQuestion;

const char* Dialogs::chooseFile(const char* title, const char* pattern, const char* start)
{
    return chooser(title, pattern, start);
}

void Dialogs::alert(const char* text)
{
    alerter(text);
}

bool Dialogs::ask(const char* text, const char* refuse, const char* accept)
{
    return asker(text, refuse, accept);
}

void Dialogs::replace(FileChooser newChooser, Alert newAlerter, Question newAsker)
{
    chooser = newChooser != nullptr ? newChooser : toolkitChooser;
    alerter = newAlerter != nullptr ? newAlerter : toolkitAlert;
    asker = newAsker != nullptr ? newAsker : toolkitQuestion;
}

}  // namespace ostrel
