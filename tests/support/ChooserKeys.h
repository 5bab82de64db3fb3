#pragma once

// Plays the user of a file chooser of this process with key events: once a
// window with the chooser's title shows, it gets the focus and the text is
// typed (over whatever the name field holds selected), then Return. The keys
// come from xdotool on the display in DISPLAY and are sent to the chooser's
// window, so that a window another test maps meanwhile cannot take them.

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

class ChooserKeys {
public:
    ChooserKeys(const std::string& title, const std::string& text) : title(title)
    {
        // Searched again until found: a search fails when a window it looks
        // at goes away meanwhile.
        static const char script[] = R"(
for try in $(seq 200); do
    w=$(xdotool search --onlyvisible --pid "$3" --name "^$1$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && break
    sleep 0.1
done
[ -n "$w" ] || exit 1
xdotool windowfocus --sync "$w" && sleep 0.3 && xdotool type --window "$w" --delay 40 -- "$2" &&
    sleep 0.2 && xdotool key --window "$w" Return
)";
        const std::string pid = std::to_string(getpid());
        helper = fork();
        if (helper == 0) {
            execlp("sh", "sh", "-c", script, "sh", title.c_str(), text.c_str(), pid.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Should the keys not arrive, the chooser is closed as cancelled instead of waiting for ever.
        Fl::add_timeout(30.0, closeChooser, this);
    }
    ~ChooserKeys()
    {
        Fl::remove_timeout(closeChooser, this);
        if (helper > 0) {
            kill(helper, SIGKILL);
            waitpid(helper, nullptr, 0);
        }
    }
    ChooserKeys(const ChooserKeys&) = delete;
    ChooserKeys& operator=(const ChooserKeys&) = delete;

    // Whether the helper found the chooser and sent every key.
    bool delivered()
    {
        int status = 0;
        if (helper <= 0 || waitpid(helper, &status, 0) != helper)
            return false;
        helper = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // As the user cancels it: with its "Cancel" button.
    static void closeChooser(void* data)
    {
        const std::string& title = static_cast<ChooserKeys*>(data)->title;
        for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w))
            if (w->label() != nullptr && title == w->label())
                if (Fl_Widget* cancel = find(w, "Cancel"))
                    return cancel->do_callback();
    }

    static Fl_Widget* find(Fl_Group* group, const char* label)
    {
        for (int i = 0; i < group->children(); ++i) {
            Fl_Widget* child = group->child(i);
            if (child->label() != nullptr && std::string(child->label()) == label)
                return child;
            if (Fl_Group* inner = child->as_group())
                if (Fl_Widget* found = find(inner, label))
                    return found;
        }
        return nullptr;
    }

    std::string title;
    pid_t helper = -1;
};
