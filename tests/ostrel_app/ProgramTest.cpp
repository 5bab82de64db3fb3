// The program as a process under the X display: how it starts and ends.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "afm/Version.h"
#include "ostrel/app/gui.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/signal/Signal1D.h"
#include "tests/support/TestFiles.h"

// Last: the X headers define names (None, Bool, Status) that the others use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

    // Whether the program wrote text within a generous while.
    bool waitForOutput(const std::string& text)
    {
        for (int tries = 0; tries < 200; ++tries) {
            if (printed().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The grey levels of a rectangle of the window (-1 where not grey).
    std::vector<int> windowGreys(Window w, int x, int y, int width, int height)
    {
        std::vector<int> greys;
        XImage* image = XGetImage(display, w, x, y, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return greys;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const unsigned long p = XGetPixel(image, column, row);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                greys.push_back(r == g && g == b ? r : -1);
            }
        XDestroyImage(image);
        return greys;
    }

    // The left view's greys once they are expected, or as they are after a
    // while: the program may still be sending its last rows. The last
    // columns are left out, where the label of the "Manual :" group may
    // reach over the view.
    std::vector<int> viewGreys(Window w, std::vector<int> expected)
    {
        expected = leftOfLabels(expected);
        std::vector<int> greys;
        for (int tries = 0; tries < 60; ++tries) {
            greys = leftOfLabels(windowGreys(w, 11, 133, 256, 256));
            if (greys == expected)
                break;

            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return greys;
    }

    static std::vector<int> leftOfLabels(std::vector<int> greys)
    {
        for (std::size_t i = 0; i < greys.size(); ++i)
            if (i % 256 >= 248)
                greys[i] = -2;
        return greys;
    }

    // How many top-level windows of the program are shown.
    int shownWindows() { return static_cast<int>(programWindows().size()); }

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
        for (Window w : programWindows())
            if (title(w) == "Ostrel")
                return w;
        return 0;
    }

    // The shown top-level windows of the program.
    std::vector<Window> programWindows()
    {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        std::vector<Window> shown;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                windowPid(children[i], pidAtom) == static_cast<long>(pid))
                shown.push_back(children[i]);
        }
        if (children != nullptr)
            XFree(children);
        return shown;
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

// A real scan named on the command line is loaded as Load AFM loads it:
// the same progress lines, and the left view shows it stretched.
TEST_F(OstrelProgram, ScanNamedOnTheCommandLineIsLoaded)
{
    const std::string scan = std::string(AFM_SAMPLES_DIR) + "/scan-05.000";
    struct stat info;
    if (stat(scan.c_str(), &info) != 0)
        GTEST_SKIP() << "no sample scans in " << AFM_SAMPLES_DIR;
    OstrelProcess program(scratch, {scan});
    ASSERT_NE(program.display, nullptr);
    const Window w = program.waitForWindow();
    ASSERT_NE(w, 0u) << "no main window";
    ASSERT_TRUE(program.waitForOutput("void Imgwidget::draw() : ok \n"));
    const std::vector<std::string> printed = lines(program.printed());
    const std::vector<std::string> expectedStart = {
        "",
        " " + std::string(gui::webAddress()) + " ",
        "void gui::cbLoadAfm (Fl_Widget* W,void* Obj) ",
        "... loading new image",
        "void ImageAFM::load(" + scan + ") ",
    };
    ASSERT_GE(printed.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 5), expectedStart);
    EXPECT_NE(std::find(printed.begin(), printed.end(), "... showing "), printed.end());

    ImageAFM heights(scan.c_str());
    Signal1D source(heights);
    const std::vector<int> expected = shownAs(source.getImageStretched(512, 512), 256, 256);
    EXPECT_EQ(program.viewGreys(w, expected), OstrelProcess::leftOfLabels(expected));
    program.closeWindow(w);
    EXPECT_EQ(program.waitForExit(), 0);
}

// A picture's name is loaded as Load PNM loads it; a file the reader refuses
// is named in an alert over the window, as by the load commands.
TEST_F(OstrelProgram, PictureOrRefusedFileNamedOnTheCommandLine)
{
    const std::string picture = writePicture(scratch, "picture.PGM", 32, 16);
    {
        OstrelProcess program(scratch, {picture});
        const Window w = program.waitForWindow();
        ASSERT_NE(w, 0u) << "no main window";
        ASSERT_TRUE(program.waitForOutput("void Imgwidget::draw() : ok \n"));
        const std::vector<std::string> printed = lines(program.printed());
        ASSERT_GE(printed.size(), 4u);
        EXPECT_EQ(printed[2], "void gui::cbLoadPnm (Fl_Widget* W,void* Obj) ");
        EXPECT_EQ(printed[3], "... loading new image");
        const std::vector<int> expected = shownAs(new ImageGray(picture.c_str()), 256, 256);
        EXPECT_EQ(program.viewGreys(w, expected), OstrelProcess::leftOfLabels(expected));
        program.closeWindow(w);
        EXPECT_EQ(program.waitForExit(), 0);
    }
    OstrelProcess program(scratch, {scratch.file("missing.000")});
    ASSERT_NE(program.waitForWindow(), 0u) << "no main window";
    bool alerted = false;
    for (int tries = 0; tries < 200 && !alerted; ++tries) {
        alerted = program.shownWindows() == 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(alerted) << "no alert over the main window";
    EXPECT_EQ(program.printed(), WEB_LINE + "void gui::cbLoadAfm (Fl_Widget* W,void* Obj) \n");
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
