#pragma once

namespace ostrel {

// The two modal exchanges a command has with the user: picking a file, and
// being told why a command was refused. The program uses the toolkit's file
// chooser and alert box; tests put a script of answers in their place.
class Dialogs {
public:
    using FileChooser = const char* (*)(const char* title, const char* pattern, const char* start);
    using Alert = void (*)(const char* text);

    // The chosen path, or null when the user cancelled. The text belongs to
    // the chooser and is only valid until the next call.
    static const char* chooseFile(const char* title, const char* pattern, const char* start);
    // Shows text as it stands (no format directives are interpreted).
    static void alert(const char* text);

    // Puts chooser and alerter in place of the toolkit's; null restores them.
    static void replace(FileChooser chooser, Alert alerter);

private:
    static FileChooser chooser;
    static Alert alerter;
};

}  // namespace ostrel
