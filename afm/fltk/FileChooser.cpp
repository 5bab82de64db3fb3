#include "afm/fltk/FileChooser.h"

#include <string>

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>

namespace afm {

namespace {

// The field's own callback, which the mended one runs after its repair.
struct NameField {
    Fl_File_Chooser* chooser;
    Fl_Callback* toolkitCallback;
    void* toolkitData;
};

Fl_File_Input* findNameField(Fl_Group* group)
{
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        if (auto* field = dynamic_cast<Fl_File_Input*>(child))
            return field;
        if (Fl_Group* inner = child->as_group())
            if (Fl_File_Input* field = findNameField(inner))
                return field;
    }
    return nullptr;
}

bool isRelativeName(const char* text)
{
    return text[0] != '\0' && text[0] != '/' && text[0] != '~' && text[0] != '$';
}

// Runs at every change of the field. A relative name becomes the shown
// folder followed by it, with cursor and selection moved along, so the
// toolkit's completion and folder changes work on the path the user means.
void mendedNameCallback(Fl_Widget* widget, void* data)
{
    auto* field = static_cast<Fl_File_Input*>(widget);
    const NameField* name = static_cast<const NameField*>(data);
    if (isRelativeName(field->value())) {
        // The chooser shows the root as an empty folder name.
        const char* folder = name->chooser->directory();
        std::string prefix = folder != nullptr ? folder : "";
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
        const int cursor = field->position();
        const int mark = field->mark();
        const std::string full = prefix + field->value();
        field->value(full.c_str());
        const int shift = static_cast<int>(prefix.size());
        field->position(cursor + shift, mark + shift);
    }
    name->toolkitCallback(widget, name->toolkitData);
}

}  // namespace

const char* FileChooser::ask(const char* title, const char* pattern, const char* folder)
{
    static std::string chosen;
    Fl_File_Chooser chooser(folder != nullptr && folder[0] != '\0' ? folder : ".", pattern,
                            Fl_File_Chooser::CREATE, title);
    // The field is not public; the chooser's window is reached through a button that is.
    Fl_File_Input* field = findNameField(chooser.newButton->window());
    NameField name{&chooser, nullptr, nullptr};
    if (field != nullptr) {
        name.toolkitCallback = field->callback();
        name.toolkitData = field->user_data();
        field->callback(mendedNameCallback, &name);
    }
    chooser.show();
    while (chooser.shown())
        Fl::wait();
    const char* value = chooser.value();
    if (value == nullptr)
        return nullptr;
    chosen = value;
    return chosen.c_str();
}

}  // namespace afm
