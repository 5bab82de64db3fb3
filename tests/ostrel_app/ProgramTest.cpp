// The program as a process under the X display: how it starts and ends.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "afm/Version.h"
#include "tests/support/TestFiles.h"
#include "ostrel/app/gui.h"

// Last: the X headers define names (None, Bool, Status) that the others use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace ostrel;

namespace {

const std::string WEB_LINE = std::string("\n ") + gui::webAddress() + " \n";

// One run of the program, its output in a file, its main window found on the display.
class OstrelProcess {
public:
    OstrelProcess(const ScratchDir& dir, const std::vector<std::string>& args) : output(dir.file("stdout"))
    {
        display = XOpenDisplay(nullptr);
        pid = fork();
        if (pid == 0)
            runProgram(args);
    }
    ~OstrelProcess()
    {
        if (pid > 0 && !ended)
            kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // The mapped top-level window of the process titled "Ostrel"; 0 when none shows up.
    Window waitForWindow()
    {
        for (int tries = 0; tries < 200; ++tries) {
            if (Window w = findWindow())
                return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // The exit status, or -1 when the program did not end within a generous while (it is then killed).
    int waitForExit()
    {
        for (int tries = 0; tries < 400; ++tries) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    // What the window manager sends when the close box is clicked.
    void closeWindow(Window w)
    {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, w, False, NoEventMask, &event);
        XFlush(display);
    }

    // A key pressed with the keyboard focus on the window (through xdotool).
    bool pressKeys(Window w, const char* keys)
    {
        const std::string id = std::to_string(w);
        const std::string command = "timeout 10 xdotool windowfocus --sync " + id + " key " + keys;
        return std::system(command.c_str()) == 0;
    }

    // Whether the program is still running, its window shown, after a while.
    bool stillShownAfter(std::chrono::milliseconds pause)
    {
        std::this_thread::sleep_for(pause);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            return false;
        }
        return findWindow() != 0;
    }

    std::string printed() const { return readBytes(output); }
    Display* display = nullptr;

private:
    [[noreturn]] void runProgram(const std::vector<std::string>& args)
    {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        // The window and its views stay until the process ends, on purpose: no leak report for them.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(OSTREL_PROGRAM));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(OSTREL_PROGRAM, argv.data());
        _exit(127);
    }

    Window findWindow()
    {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (windowPid(children[i], pidAtom) == static_cast<long>(pid) && title(children[i]) == "Ostrel")
                found = children[i];
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    long windowPid(Window w, Atom pidAtom)
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
                Success &&
            data != nullptr && items == 1)
            value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr)
            XFree(data);
        return value;
    }

    std::string title(Window w)
    {
        char* name = nullptr;
        std::string text;
        if (XFetchName(display, w, &name) && name != nullptr)
            text = name;
        if (name != nullptr)
            XFree(name);
        return text;
    }

    std::string output;
    pid_t pid = -1;
    bool ended = false;
};

class OstrelProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display (DISPLAY)";
    }
    ScratchDir scratch;
};

TEST_F(OstrelProgram, QuitEndsAtOnceWithStatusZeroAndOneLine)
{
    OstrelProcess program(scratch, {});
    ASSERT_NE(program.display, nullptr);
    const Window w = program.waitForWindow();
    ASSERT_NE(w, 0u) << "no main window";
    ASSERT_TRUE(program.pressKeys(w, "alt+F4"));
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(program.printed(), WEB_LINE);
}

TEST_F(OstrelProgram, ClosingTheWindowWritesTheLineAgain)
{
    OstrelProcess program(scratch, {});
    ASSERT_NE(program.display, nullptr);
    const Window w = program.waitForWindow();
    ASSERT_NE(w, 0u) << "no main window";
    program.closeWindow(w);
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(program.printed(), WEB_LINE + WEB_LINE);
}

// Escape, which closes a toolkit window by default, does not close the main
// window; the close box still does.
TEST_F(OstrelProgram, EscapeDoesNotCloseTheWindow)
{
    OstrelProcess program(scratch, {});
    ASSERT_NE(program.display, nullptr);
    const Window w = program.waitForWindow();
    ASSERT_NE(w, 0u) << "no main window";
    ASSERT_TRUE(program.pressKeys(w, "Escape"));
    EXPECT_TRUE(program.stillShownAfter(std::chrono::milliseconds(700)));
    program.closeWindow(w);
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(program.printed(), WEB_LINE + WEB_LINE);
}

// Toolkit options and file names alike: none of them is looked at, nor
// "--version" beside another argument.
struct IgnoredArguments {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const IgnoredArguments& arguments, std::ostream* out)
{
    *out << arguments.name;
}

class OstrelProgramArguments : public OstrelProgram, public ::testing::WithParamInterface<IgnoredArguments> {
};

TEST_P(OstrelProgramArguments, AreIgnored)
{
    OstrelProcess program(scratch, GetParam().args);
    ASSERT_NE(program.display, nullptr);
    const Window w = program.waitForWindow();
    ASSERT_NE(w, 0u) << "no main window: the arguments were taken as options";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(program.display, w, &attributes));
    EXPECT_EQ(attributes.width, 600);
    EXPECT_EQ(attributes.height, 400);
    program.closeWindow(w);
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(program.printed(), WEB_LINE + WEB_LINE);
}

INSTANTIATE_TEST_SUITE_P(
    OstrelProgram, OstrelProgramArguments,
    ::testing::Values(
        IgnoredArguments{"ToolkitOptionsAndFileNames",
                         {"-display", "nowhere:77", "-geometry", "20x20+5+5", "-iconic", "scan.000", "--help"}},
        IgnoredArguments{"VersionBesideAnotherArgument", {"--version", "--help"}}),
    [](const ::testing::TestParamInfo<IgnoredArguments>& info) { return std::string(info.param.name); });

// The one option: alone, "--version" prints the name and version and ends
// before the toolkit is started, so no window and no web-address line.
TEST_F(OstrelProgram, VersionAlonePrintsNameAndVersionAndEnds)
{
    OstrelProcess program(scratch, {"--version"});
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(program.printed(), std::string("ostrel ") + AFM_VERSION + "\n");
}

}  // namespace
