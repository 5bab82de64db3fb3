// The program as a user starts it: its window appears with its caption, the
// options dialog opens from the menu and closes, and "Quitter" ends it with
// status 0. Driven with xdotool; the events are sent to the program's own
// windows, so other windows on the same display do not get in the way.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "ScreenGrab.h"
#include "afm/Version.h"
#include "vanmoro/platform/TCanvas.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(15);
constexpr auto kPoll = std::chrono::milliseconds(20);

std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

bool Succeeds(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

class VanmoroAppProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> args = Arguments();
        std::vector<char*> argv{const_cast<char*>(VANMORO_BINARY)};
        for (std::string& arg : args)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        program = fork();
        if (program == 0) {
            execv(VANMORO_BINARY, argv.data());
            _exit(127);
        }
        ASSERT_GT(program, 0);
    }

    // What the program is started with.
    virtual std::vector<std::string> Arguments() const { return {}; }

    void TearDown() override
    {
        if (program > 0) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
    }

    // The first shown window of the program with this exact name; "" when
    // none appears in time.
    std::string WaitForWindow(const std::string& name) const
    {
        const std::string search =
            "xdotool search --all --onlyvisible --pid " + std::to_string(program) + " --name '^" + name + "$'";
        for (const auto end = Clock::now() + kPatience; Clock::now() < end; std::this_thread::sleep_for(kPoll)) {
            const std::string found = Output(search);
            if (!found.empty())
                return found.substr(0, found.find('\n'));
        }
        return "";
    }

    bool WaitForWindowGone(const std::string& name) const
    {
        const std::string search =
            "xdotool search --all --onlyvisible --pid " + std::to_string(program) + " --name '^" + name + "$'";
        for (const auto end = Clock::now() + kPatience; Clock::now() < end; std::this_thread::sleep_for(kPoll))
            if (Output(search).empty())
                return true;
        return false;
    }

    static bool Click(const std::string& window, int x, int y)
    {
        return Succeeds("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                        " click --window " + window + " 1");
    }

    // Opens a menu of the bar with a button press and picks its entry number
    // n (1 the first) with the keyboard. No release is sent: a release that
    // the toolkit does not take for the end of a quick click (the events
    // carry no time) would close the menu again. The menu picks on the key
    // press; the program may be gone before a key release could reach it.
    static bool Choose(const std::string& window, int menuX, int n)
    {
        if (!Succeeds("xdotool mousemove --window " + window + " " + std::to_string(menuX) +
                      " 12 mousedown --window " + window + " 1"))
            return false;
        std::string keys;
        for (int i = 0; i < n; ++i)
            keys += " Down";
        if (!Succeeds("xdotool key --window " + window + keys))
            return false;
        Succeeds("xdotool keydown --window " + window + " Return");
        return true;
    }

    // The exit status, or -1 when the program does not end in time.
    int WaitForExit()
    {
        for (const auto end = Clock::now() + kPatience; Clock::now() < end; std::this_thread::sleep_for(kPoll)) {
            int status = 0;
            if (waitpid(program, &status, WNOHANG) == program) {
                program = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

    pid_t program = -1;
};

constexpr int kFichierX = 25;
constexpr int kTraitementX = 100;

TEST_F(VanmoroAppProcess, StartsWithItsFormAndQuitterEndsItWithStatusZero)
{
    const std::string window = WaitForWindow("Vanmoro");
    ASSERT_FALSE(window.empty()) << "no window named Vanmoro";
    EXPECT_EQ(Output("xdotool getwindowname " + window), "Vanmoro");
    const std::string geometry = Output("xdotool getwindowgeometry " + window);
    EXPECT_NE(geometry.find("542x"), std::string::npos) << geometry;
    ASSERT_TRUE(Choose(window, kFichierX, 3));  // Ouvrir, Enregistrer sous..., Quitter
    EXPECT_EQ(WaitForExit(), 0);
}

// The real modal loop: "Option filtre" shows the dialog, "Annuler" hides it,
// and the program goes on until "Quitter".
TEST_F(VanmoroAppProcess, OptionFiltreShowsTheDialogUntilAnnuler)
{
    const std::string window = WaitForWindow("Vanmoro");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Choose(window, kTraitementX, 2));  // Correction, Option filtre
    const std::string dialog = WaitForWindow("Form2");
    ASSERT_FALSE(dialog.empty()) << "the options dialog did not show";
    ASSERT_TRUE(Click(dialog, 272 + 37, 312 + 12));  // "Annuler"
    EXPECT_TRUE(WaitForWindowGone("Form2"));
    ASSERT_TRUE(Choose(window, kFichierX, 3));
    EXPECT_EQ(WaitForExit(), 0);
}

// "--version" alone prints the name and version and ends with status 0,
// before any form is made (a program that shows its form instead is ended
// by the timeout, status 124).
TEST(VanmoroAppCommandLine, VersionAlonePrintsNameAndVersionAndEnds)
{
    FILE* pipe = popen("timeout 15 '" VANMORO_BINARY "' --version", "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, std::string("vanmoro ") + AFM_VERSION + "\n");
}

// Beside another argument, "--version" is not looked at: the program starts
// as it does without arguments.
class VanmoroAppProcessWithArguments : public VanmoroAppProcess {
protected:
    std::vector<std::string> Arguments() const override { return {"--version", "--help"}; }
};

TEST_F(VanmoroAppProcessWithArguments, VersionBesideAnotherArgumentIsIgnored)
{
    const std::string window = WaitForWindow("Vanmoro");
    ASSERT_FALSE(window.empty()) << "no window named Vanmoro";
    ASSERT_TRUE(Choose(window, kFichierX, 3));
    EXPECT_EQ(WaitForExit(), 0);
}

// A file named at start is opened as "Ouvrir" opens it: the left view of
// the window on the screen shows it.
class VanmoroAppProcessWithAFile : public VanmoroAppProcess {
protected:
    std::vector<std::string> Arguments() const override { return {StripedScan(256, 128, 3)}; }
};

TEST_F(VanmoroAppProcessWithAFile, OpensTheFileNamedAtStart)
{
    const std::string window = WaitForWindow("Vanmoro");
    ASSERT_FALSE(window.empty()) << "no window named Vanmoro";
    const Signal1D expected = LoadedSignal(Arguments()[0]);
    ASSERT_TRUE(expected.isLoaded());
    TBitmap shown;
    shown.SetSize(256, 256);
    ::testing::AssertionResult same = ::testing::AssertionFailure() << "the window could not be read";
    for (const auto end = Clock::now() + kPatience; Clock::now() < end && !same; std::this_thread::sleep_for(kPoll)) {
        const std::vector<unsigned char> pixels =
            WindowPixels(std::stoul(window), TForm1::kLeftViewX, TForm1::kViewY + TForm::kMenuHeight, 256, 256);
        if (pixels.size() != 256u * 256u * 3u)
            continue;
        for (int k = 0; k < 256 * 256; ++k)
            shown.Canvas->SetPixel(k % 256, k / 256, RGBToColor(pixels[3 * k], pixels[3 * k + 1], pixels[3 * k + 2]));
        same = ViewShows(&shown, expected);
    }
    EXPECT_TRUE(same);
    ASSERT_TRUE(Choose(window, kFichierX, 3));
    EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
