#pragma once

namespace ostrel {

// The modal exchanges a command has with the user: picking a file, being
// told why a command was refused, and being asked before something is done
// that cannot be undone. The program uses the toolkit's file chooser, alert
// box and question box; tests put a script of answers in their place.
class Dialogs {
public:
    using FileChooser = const char* (*)(const char* title, const char* pattern, const char* start);
    using Alert = void (*)(const char* text);
    using Question = bool (*)(const char* text, const char* refuse, const char* accept);

    // The chosen path, or null when the user cancelled. The text belongs to
    // the chooser and is only valid until the next call.
    static const char* chooseFile(const char* title, const char* pattern, const char* start);
    // Shows text as it stands (no format directives are interpreted).
    static void alert(const char* text);
    // Shows text with two buttons, labelled refuse and accept; true only
    // when accept was pressed (refuse, Escape and the close box say no).
    static bool ask(const char* text, const char* refuse, const char* accept);

    // Puts chooser, alerter and asker in place of the toolkit's; null
    // restores the toolkit's.
    static void replace(FileChooser chooser, Alert alerter, Question asker);

private:
    static FileChooser chooser;
    static Alert alerter;
    static Question asker;
};

}  // namespace ostrel
