#pragma once

// Drives Ostrel's window inside the test process: a script in place of the
// file chooser and the alert box, a display that is given time to draw, and
// the window's pixels read back.

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"
#include "tests/support/TraceCapture.h"

class Fl_Button;
class Fl_Menu_Bar;
namespace ostrel {
class ImageGray;
class Signal1D;
class Sigwidget;
class gui;
}  // namespace ostrel

using namespace ostrel;

// What the commands asked and were told.
struct ChooserCall {
    std::string title, pattern, start;
};

// Answers for the file chooser, in order (an empty answer cancels), the
// alerts shown, in order, and the replies to the questions asked (a question
// with no reply left fails the test and is answered no).
class DialogScript {
public:
    static void install();
    static void uninstall();
    // The toolkit's chooser for the user to answer; alerts and questions are still scripted.
    static void useToolkitChooser();
    static void answer(const std::string& path) { answers.push_back(path); }
    static void reply(bool accept) { replies.push_back(accept); }
    static std::deque<std::string> answers;
    static std::vector<std::string> alerts;
    static std::vector<ChooserCall> calls;
    static std::deque<bool> replies;
    // Each question as "text [refuse|accept]".
    static std::vector<std::string> questions;
};

// Lets the toolkit handle what is pending and draw every damaged widget.
void settle();

// The grey level of each pixel of the widget's rectangle, row after row, as
// the screen shows it; a pixel that is not grey (r, g, b unequal) gives -1.
std::vector<int> screenGreys(gui& app, int x, int y, int w, int h);
std::vector<int> viewGreys(gui& app, const Sigwidget* view);
// The colours of a view's rectangle as 0xRRGGBB, row after row.
std::vector<unsigned> screenColours(gui& app, const Sigwidget* view);

// The pixels of a picture, row after row.
std::vector<int> pictureGreys(const ImageGray& picture);
// What a view of w x h pixels shows of picture: the picture resampled as the
// view resamples it. Takes ownership of picture.
std::vector<int> shownAs(ImageGray* picture, int w, int h);

// The samples of a signal in their text form, for comparing two signals.
std::string samplesText(const Signal1D& signal);

// Lines of text, split at line feeds (a last line without one counts).
std::vector<std::string> lines(const std::string& text);

// A fresh main window, shown and drawn, with the dialog script in place; on
// leaving, everything the commands loaded and the window are released.
class OstrelWindow : public ::testing::Test {
public:
    // The commands through the widgets they are attached to.
    void pick(const char* menuPath);
    void press(const char* groupLabel, const char* buttonLabel);
    void loadAfm(const std::string& path);
    void loadPnm(const std::string& path);

    Fl_Menu_Bar* menuBar() const;
    Fl_Button* button(const char* groupLabel, const char* buttonLabel) const;

protected:
    void SetUp() override;
    void TearDown() override;

    gui* app = nullptr;
    ScratchDir scratch;
};

// Synthetic inputs, written into the scratch folder (or at a path).
std::string writeScanAt(const std::string& path, int width, int height, unsigned seed = 1, int channels = 1);
std::string writeScan(const ScratchDir& dir, const std::string& name, int width, int height, unsigned seed = 1,
                      int channels = 1);
std::string writePicture(const ScratchDir& dir, const std::string& name, int width, int height, unsigned seed = 1);
