/*
 * Drives the application's real window without a user and reads back what it shows. Scripted
 * functions stand in for the dialogs: they take answers and replies from static queues and record
 * each call, so a test queues its answers before it picks a command. The OstrelWindow fixture
 * opens a new window for each test, and its menu and button helpers run the callbacks directly,
 * returning when the command is done. Pixels come from the X display, so settle must run before
 * they are read. The writers at the end make synthetic scans and pictures from a seed.
 */
#include "GuiTestSupport.h"

#include <cstdlib>
#include <sstream>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "ostrel/app/Dialogs.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/signal/Signal1D.h"
#include "ostrel/app/Sigwidget.h"
#include "tools/SynthScan.h"
#include "ostrel/app/gui.h"

// Last: the X headers define names (Complex, Status) that the others use.
#include <FL/fl_draw.H>
#include <FL/x.H>

using namespace ostrel;

// Static because the dialog functions are plain functions with no object to reach. Answers and
// replies are consumed from the front, while the three vectors only grow until they are cleared.
std::deque<std::string> DialogScript::answers;
std::vector<std::string> DialogScript::alerts;
std::vector<ChooserCall> DialogScript::calls;
std::deque<bool> DialogScript::replies;
std::vector<std::string> DialogScript::questions;

static const char* scriptedChooser(const char* title, const char* pattern, const char* start)
{
    // Static so that the returned pointer stays valid after the call; the next answer overwrites
    // it.
    static std::string given;
    DialogScript::calls.push_back({title, pattern, start});
    // With no answer queued the chooser acts as if cancelled. An unexpected question, by contrast,
    // fails the test.
    if (DialogScript::answers.empty())
        return nullptr;
    given = DialogScript::answers.front();
    DialogScript::answers.pop_front();
    return given.empty() ? nullptr : given.c_str();
}

static void scriptedAlert(const char* text)
{
    DialogScript::alerts.push_back(text);
}

static bool scriptedQuestion(const char* text, const char* refuse, const char* accept)
{
    // The button labels are folded into the text, as in "... Replace it? [Cancel|Replace]", so one
    // comparison checks the wording and the order of the buttons.
    DialogScript::questions.push_back(std::string(text) + " [" + refuse + "|" + accept + "]");
    if (DialogScript::replies.empty()) {
        ADD_FAILURE() << "unexpected question: " << text;
        return false;
    }
    const bool accepted = DialogScript::replies.front();
    DialogScript::replies.pop_front();
    return accepted;
}

// The lists are emptied here and not in uninstall, so leftovers of an earlier test cannot answer
// this one's dialogs.
void DialogScript::install()
{
    answers.clear();
    alerts.clear();
    calls.clear();
    replies.clear();
    questions.clear();
    Dialogs::replace(scriptedChooser, scriptedAlert, scriptedQuestion);
}

// Only the chooser is passed as null; alerts and questions stay scripted, and what is queued or
// recorded is kept.
void DialogScript::useToolkitChooser()
{
    Dialogs::replace(nullptr, scriptedAlert, scriptedQuestion);
}

void DialogScript::uninstall()
{
    Dialogs::replace(nullptr, nullptr, nullptr);
}

// Draws what is pending, waits until the X server has done it, then handles the events that came
// back, which may ask for more drawing. Hence several rounds, and a last flush and sync for what
// the final check left to draw.
void settle()
{
    for (int round = 0; round < 4; ++round) {
        Fl::flush();
        XSync(fl_display, False);
        Fl::check();
    }
    Fl::flush();
    XSync(fl_display, False);
}

std::vector<int> screenGreys(gui& app, int x, int y, int w, int h)
{
    app.window->make_current();
    // Given a null buffer, fl_read_image allocates one with new[], three bytes per pixel, which
    // the caller must free with delete[].
    unsigned char* rgb = fl_read_image(nullptr, x, y, w, h);
    std::vector<int> greys(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < greys.size(); ++i) {
        const unsigned char* p = rgb + 3 * i;
        // A pixel of 120, 120, 120 gives 120, while a coloured one such as 255, 0, 0 gives -1, a
        // value no grey can have.
        greys[i] = p[0] == p[1] && p[1] == p[2] ? p[0] : -1;
    }
    delete[] rgb;
    return greys;
}

// Packs each pixel as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000. Unlike screenGreys it keeps the
// colours apart.
std::vector<unsigned> screenColours(gui& app, const Sigwidget* view)
{
    app.window->make_current();
    unsigned char* rgb = fl_read_image(nullptr, view->x(), view->y(), view->w(), view->h());
    std::vector<unsigned> colours(static_cast<std::size_t>(view->w()) * view->h());
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
    delete[] rgb;
    return colours;
}

std::vector<int> viewGreys(gui& app, const Sigwidget* view)
{
    return screenGreys(app, view->x(), view->y(), view->w(), view->h());
}

// Goes row by row from the top, the same order as screenGreys, so the two results compare element
// by element.
std::vector<int> pictureGreys(const ImageGray& picture)
{
    std::vector<int> greys;
    for (int i = 0; i < picture.getHeight(); ++i)
        for (int j = 0; j < picture.getWidth(); ++j)
            greys.push_back(picture.getRow(i)[j]);
    return greys;
}

// Takes ownership of the picture and deletes it, so pass a new one. A picture already of the
// wanted size is not rescaled and its greys stay as they are.
std::vector<int> shownAs(ImageGray* picture, int w, int h)
{
    if (picture->getWidth() != w || picture->getHeight() != h)
        picture->rescale(w, h);
    std::vector<int> greys = pictureGreys(*picture);
    delete picture;
    return greys;
}

std::string samplesText(const Signal1D& signal)
{
    std::ostringstream text;
    text.precision(17);
    text << signal;
    return text.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

// The display is tried first because FLTK ends the whole process when it cannot open one; this way
// only the test fails. The visual is chosen before the window is shown, and the wait for it lasts
// about two seconds at most.
void OstrelWindow::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && *display != '\0') << "these tests need an X display (DISPLAY)";
    Display* probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr) << "cannot open display " << display;
    XCloseDisplay(probe);
    Fl::visual(FL_RGB);
    DialogScript::install();
    app = new gui;
    // Always at the same place, in full view of the screen.
    app->window->position(40, 40);
    app->show();
    for (int tries = 0; tries < 100 && !app->window->visible(); ++tries)
        Fl::wait(0.02);
    settle();
}

// Also runs when SetUp stopped early, hence the null test. The loaded images are released while
// the window and its views still exist, and the window is deleted before the object that holds its
// pointer.
void OstrelWindow::TearDown()
{
    if (app != nullptr) {
        app->releaseLoadedImages();
        app->window->hide();
        delete app->window;
        delete app;
        Fl::check();
    }
    DialogScript::uninstall();
}

Fl_Menu_Bar* OstrelWindow::menuBar() const
{
    return dynamic_cast<Fl_Menu_Bar*>(app->window->child(0));
}

// A wrong path fails here, but the assertion leaves only this function and the calling test goes
// on.
void OstrelWindow::pick(const char* menuPath)
{
    const Fl_Menu_Item* item = menuBar()->find_item(menuPath);
    ASSERT_NE(item, nullptr) << menuPath;
    menuBar()->picked(item);
}

// Searches depth first and compares a group's own label before going into it, so with equal labels
// the first one met wins.
static Fl_Group* childGroup(Fl_Group* parent, const char* label)
{
    for (int i = 0; i < parent->children(); ++i) {
        Fl_Group* group = parent->child(i)->as_group();
        if (group == nullptr)
            continue;
        if (group->label() != nullptr && std::string(group->label()) == label)
            return group;
        if (Fl_Group* inner = childGroup(group, label))
            return inner;
    }
    return nullptr;
}

// Looks only at the group's direct children. The same label may therefore occur in several groups,
// which is why callers name both.
Fl_Button* OstrelWindow::button(const char* groupLabel, const char* buttonLabel) const
{
    Fl_Group* group = childGroup(app->window, groupLabel);
    for (int i = 0; group != nullptr && i < group->children(); ++i) {
        Fl_Widget* w = group->child(i);
        if (w->label() != nullptr && std::string(w->label()) == buttonLabel)
            return dynamic_cast<Fl_Button*>(w);
    }
    return nullptr;
}

void OstrelWindow::press(const char* groupLabel, const char* buttonLabel)
{
    Fl_Button* b = button(groupLabel, buttonLabel);
    ASSERT_NE(b, nullptr) << groupLabel << " " << buttonLabel;
    b->do_callback();
}

// The chooser takes the oldest answer first, so one left over from an earlier step would be used
// instead of this path.
void OstrelWindow::loadAfm(const std::string& path)
{
    DialogScript::answer(path);
    pick("File/Load AFM");
}

void OstrelWindow::loadPnm(const std::string& path)
{
    DialogScript::answer(path);
    pick("File/Load PNM");
}

// A failed write is reported but does not stop the test; the path is returned either way.
std::string writeScanAt(const std::string& path, int width, int height, unsigned seed, int channels)
{
    SynthScanOptions options;
    options.width = width;
    options.height = height;
    options.seed = seed;
    options.channels = channels;
    EXPECT_TRUE(writeSynthScan(path, options)) << path;
    return path;
}

std::string writeScan(const ScratchDir& dir, const std::string& name, int width, int height, unsigned seed,
                      int channels)
{
    return writeScanAt(dir.file(name), width, height, seed, channels);
}

std::string writePicture(const ScratchDir& dir, const std::string& name, int width, int height, unsigned seed)
{
    const std::string path = dir.file(name);
    writeBytes(path, makeSynthPnm(width, height, seed));
    return path;
}
