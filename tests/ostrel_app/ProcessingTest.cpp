// The "Auto :" and "Manual :" buttons.
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Window.H>

#include "ostrel/app/BusyCursor.h"
#include "GuiTestSupport.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/signal/Signal1D.h"
#include "ostrel/app/Sigwidget.h"
#include "ostrel/app/gui.h"

// Last: the X headers define names (Complex, None) that the others use.
#include <FL/fl_draw.H>

using namespace ostrel;

namespace {

using Processing = OstrelWindow;

// The chain an "Auto :" command runs, on a copy of source.
Signal1D* cutCopy(const Signal1D& source, bool high, int width)
{
    // The work is done on a copy because the transforms and cuts change the samples in place. The
    // cut has to sit between fft and fftr to act on the spectrum. The caller deletes the result.
    Signal1D* s = new Signal1D(source);
    s->fft();
    high ? s->cutHigh(width) : s->cutLow(width);
    s->fftr();
    return s;
}

std::vector<std::string> traceOf(OstrelWindow& test, void (OstrelWindow::*run)(const char*, const char*),
                                 const char* group, const char* label)
{
    // The capture starts just before the command, so lines written by earlier loads stay out of
    // the result.
    TraceCapture out;
    (test.*run)(group, label);
    return lines(out.text());
}

// Commands refused in a given state, with the alert each gives.
struct Refused {
    const char* state;    // "start", "afm": after Load AFM, "pnm": after Load PNM
    const char* command;  // "group/label" of a button, or a menu path
    const char* alert;
};

// After Load AFM only the left view holds a signal, so the manual commands and the saves, which
// need one in the right view, are still refused. Alert texts are compared whole: spelling, line
// feeds and trailing spaces count.
const Refused REFUSED[] = {
    {"start", "Auto :/Auto", "1/ load a file "},
    {"start", "Auto :/LO Cut", "1/ load a file "},
    {"start", "Auto :/HI Cut", "1/ load a file "},
    {"start", "Manual :/FFT", "... Load a file 1st !"},
    {"start", "Manual :/FFTR", "1/ load file \n2/ tfr"},
    {"start", "Manual :/LO Cut", "1/ load a file \n2/ tranform it with 'FFT'"},
    {"start", "Manual :/HI Cut", "1/ load a file \n2/ tranform it with 'FFT'"},
    {"start", "File/Save AFM", "Process the image 1st"},
    {"start", "File/Save PNM", "1/ load a file \n2/ filter it"},
    {"afm", "Manual :/FFT", "... Load a file 1st !"},
    {"afm", "Manual :/FFTR", "1/ load file \n2/ tfr"},
    {"afm", "Manual :/LO Cut", "1/ load a file \n2/ tranform it with 'FFT'"},
    {"afm", "File/Save AFM", "Process the image 1st"},
    {"afm", "File/Save PNM", "1/ load a file \n2/ filter it"},
};

class RefusedCommands : public OstrelWindow, public ::testing::WithParamInterface<Refused> {
protected:
    void run(const std::string& command)
    {
        // A menu path goes to pick whole, while a button is split at its first slash: "Auto :/LO
        // Cut" becomes group "Auto :" and label "LO Cut".
        if (command.rfind("File/", 0) == 0)
            return pick(command.c_str());
        const std::size_t slash = command.find('/');
        press(command.substr(0, slash).c_str(), command.substr(slash + 1).c_str());
    }
};

TEST_P(RefusedCommands, AlertAndChangeNothing)
{
    const Refused& r = GetParam();
    if (std::string(r.state) == "afm")
        loadAfm(writeScan(scratch, "scan.000", 64, 64));
    // The state is noted before the command runs. Comparing the pointer later shows that the
    // source was not replaced, and the text is copied because the field's value() points into a
    // buffer the widget may change.
    const Signal1D* source = app->srcView->getSignal();
    const std::string infos = app->infos->value();
    const std::size_t choosers = DialogScript::calls.size();
    TraceCapture out;
    run(r.command);
    const std::string traced = out.text();
    // The whole list is compared, so a second alert fails the test as much as a wrong one.
    EXPECT_EQ(DialogScript::alerts, std::vector<std::string>{r.alert});
    EXPECT_EQ(DialogScript::calls.size(), choosers) << "no file is asked for";
    EXPECT_EQ(app->srcView->getSignal(), source);
    EXPECT_EQ(app->dstView->getSignal(), nullptr);
    EXPECT_EQ(app->dstView->picture(), nullptr);
    EXPECT_EQ(std::string(app->infos->value()), infos);
    // 40 is what the field of a fresh window holds; a refused command must not write a detected
    // band over it.
    EXPECT_EQ(app->bandWidth->value(), 40.0);
    // Progress lines begin with three dots, so none in the trace means that no work was begun. An
    // alert beginning the same way goes to the dialog script instead.
    EXPECT_EQ(traced.find("..."), std::string::npos) << traced;
}

INSTANTIATE_TEST_SUITE_P(Commands, RefusedCommands, ::testing::ValuesIn(REFUSED),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores: "start" with "Auto :/LO Cut" becomes
                             // start_Auto___LO_Cut. The cast is needed because isalnum is
                             // undefined for negative char values.
                             std::string name = std::string(info.param.state) + "_" + info.param.command;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(Processing, AutoWritesTheBandIntoTheFieldAndTheInfos)
{
    const std::string path = writeScan(scratch, "scan.000", 128, 128, 4);
    loadAfm(path);
    const std::string description = app->infos->value();
    // The expected band is computed independently, on a transformed copy of the left signal. The
    // tolerance field is left as it starts, which has to amount to the fraction 0.12.
    Signal1D spectrum(*app->srcView->getSignal());
    spectrum.fft();
    const unsigned lo = spectrum.detectNoiseBand(128, 0.12f);
    // The two bounds add up to the sample count: with 128 x 128 = 16384 samples, a LO of 7 would
    // give a HI of 16377.
    const unsigned hi = 128 * 128 - lo;

    press("Auto :", "Auto");
    EXPECT_EQ(app->bandWidth->value(), static_cast<double>(hi));
    const std::string line = "\nDetected noise bandwidth : LO=" + std::to_string(lo) + " HI=" + std::to_string(hi) + "\n";
    EXPECT_EQ(std::string(app->infos->value()), description + line);
    // A second run must find the same band, as it starts again from the untouched source and not
    // from the cleaned result in the right view.
    press("Auto :", "Auto");
    EXPECT_EQ(std::string(app->infos->value()), description + line + line);
    EXPECT_TRUE(DialogScript::alerts.empty());
}

TEST_F(Processing, AutoUsesTheToleranceInPercent)
{
    loadAfm(writeScan(scratch, "scan.000", 128, 128, 4));
    Signal1D spectrum(*app->srcView->getSignal());
    spectrum.fft();
    // A field value whose hundredth finds another band than the value itself.
    double typed = 0;
    // Takes the first value that tells t / 100 from t. With any other value the test would also
    // pass for a command that forgot to divide. Once typed is set, the first condition spares the
    // remaining detections.
    for (double t : {1.0, 10.0, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10})
        if (typed == 0 && spectrum.detectNoiseBand(128, static_cast<float>(t / 100)) !=
                              spectrum.detectNoiseBand(128, static_cast<float>(t)))
            typed = t;
    ASSERT_NE(typed, 0.0) << "no tolerance tells percent from plain";
    app->tolerance->value(typed);
    press("Auto :", "Auto");
    const unsigned lo = spectrum.detectNoiseBand(128, static_cast<float>(typed / 100));
    EXPECT_EQ(app->bandWidth->value(), static_cast<double>(128 * 128 - lo));
}

TEST_F(Processing, RightViewAfterAutoIsTheCleanedImageStretched)
{
    loadAfm(writeScan(scratch, "scan.000", 256, 256, 6));
    press("Auto :", "Auto");
    // Drawing is left to the toolkit's event handling, so pending redraws must be done before
    // pixels are read back.
    settle();
    EXPECT_TRUE(app->dstView->visible());
    // The stretched picture is a new object that shownAs takes over, so it is not deleted here.
    // The view's pixels are compared with the same resampling, not with the raw samples.
    ImageGray* cleaned = app->dstView->getSignal()->getImageStretched(256, 256);
    EXPECT_EQ(viewGreys(*app, app->dstView), shownAs(cleaned, 256, 256));
    // The left view is not touched.
    ImageGray* source = app->srcView->getSignal()->getImageStretched(256, 256);
    EXPECT_EQ(viewGreys(*app, app->srcView), shownAs(source, 256, 256));
}

// The band-width cuts of both groups, with the line each writes.
struct BandCut {
    const char* group;
    const char* label;
    bool high;
    double bandWidth;
    const char* filteringLine;
};

// The rows cover a plain width, a fraction and values far outside int on both sides. The trace
// shows the field's value as typed, even where the cut itself uses a truncated or limited width.
const BandCut BAND_CUTS[] = {
    {"Auto :", "LO Cut", false, 40, "... filtering 40.000000 "},
    {"Auto :", "HI Cut", true, 40, "... filtering 40.000000 "},
    {"Auto :", "LO Cut", false, 7.9, "... filtering 7.900000 "},
    {"Auto :", "HI Cut", true, 1e12, "... filtering 1000000000000.000000 "},
    {"Auto :", "LO Cut", false, -1e12, "... filtering -1000000000000.000000 "},
};

class BandCuts : public OstrelWindow, public ::testing::WithParamInterface<BandCut> {};

TEST_P(BandCuts, CutACopyOfTheSourceByTheFieldsWidth)
{
    const BandCut& c = GetParam();
    loadAfm(writeScan(scratch, "scan.000", 64, 64));
    app->bandWidth->value(c.bandWidth);
    // Gives the int the command should use: 7.9 becomes 7, 1e12 the largest int and -1e12 the
    // smallest. The limits are tested first because converting a double outside int's range is
    // undefined. The smallest int is written as a subtraction since 2147483648 does not fit an
    // int.
    const int width = c.bandWidth > 2e9 ? 2147483647 : c.bandWidth < -2e9 ? -2147483647 - 1
                                                                          : static_cast<int>(c.bandWidth);
    Signal1D* expected = cutCopy(*app->srcView->getSignal(), c.high, width);
    const std::vector<std::string> traced = traceOf(*this, &OstrelWindow::press, c.group, c.label);
    // Only the first four lines are compared, so whatever drawing writes after them does not
    // matter. at() throws if there are fewer, where [] would read past the end.
    const std::vector<std::string> ours = {traced.at(0), traced.at(1), traced.at(2), traced.at(3)};
    EXPECT_EQ(ours, (std::vector<std::string>{"... fft  ", c.filteringLine, "... fftr", "... display"}));
    ASSERT_NE(app->dstView->getSignal(), nullptr);
    EXPECT_EQ(samplesText(*app->dstView->getSignal()), samplesText(*expected));
    EXPECT_NE(app->dstView->picture(), nullptr);
    delete expected;
}

INSTANTIATE_TEST_SUITE_P(Widths, BandCuts, ::testing::ValuesIn(BAND_CUTS),
                         [](const ::testing::TestParamInfo<BandCut>& info) {
                             // Several rows share a direction, so the row index keeps the names
                             // apart: Low_0, High_1, Low_2 and so on.
                             std::string name = std::string(info.param.high ? "High" : "Low") + "_" +
                                                std::to_string(info.index);
                             return name;
                         });

// FFT, a manual cut and FFTR give what the "Auto :" cut of the same width gives.
class ManualChain : public OstrelWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(ManualChain, StepByStepEqualsTheOneStepCut)
{
    const bool high = GetParam();
    const char* label = high ? "HI Cut" : "LO Cut";
    // A picture is loaded rather than a scan because Load PNM also puts a signal into the right
    // view, where the manual commands work; after Load AFM they would be refused.
    loadPnm(writePicture(scratch, "picture.pnm", 64, 64, 3));
    const std::vector<std::string> fft = traceOf(*this, &OstrelWindow::press, "Manual :", "FFT");
    EXPECT_EQ(fft.front(), "... fft  ");
    EXPECT_EQ(fft.at(1), "... showing ");
    EXPECT_EQ(fft.back(), "... end : callback ftt ");
    const std::vector<std::string> cut = traceOf(*this, &OstrelWindow::press, "Manual :", label);
    // Unlike the line of the "Auto :" cuts, this one has no space at its end.
    EXPECT_EQ(cut.front(), "... filtering 40.000000");
    EXPECT_EQ(cut.at(1), "... showing ");
    EXPECT_EQ(cut.back(), "cbFilter : ok ");
    const std::vector<std::string> fftr = traceOf(*this, &OstrelWindow::press, "Manual :", "FFTR");
    EXPECT_EQ(fftr.front(), "... fftR  ");
    EXPECT_EQ(fftr.back(), "... end : callback ftt ");
    // The result is kept as text because the next command puts a new one into the right view. That
    // command starts from the left view, so the manual steps do not feed into it.
    const std::string manual = samplesText(*app->dstView->getSignal());
    press("Auto :", label);
    EXPECT_EQ(samplesText(*app->dstView->getSignal()), manual);
    EXPECT_TRUE(DialogScript::alerts.empty());
}

INSTANTIATE_TEST_SUITE_P(Bands, ManualChain, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "High" : "Low"; });

TEST_F(Processing, ManualCutAfterAutoZeroesImageSamples)
{
    loadAfm(writeScan(scratch, "scan.000", 32, 32));
    // After Auto the right view holds image samples, already transformed back. The manual cut does
    // not ask for a spectrum, so it zeroes these samples themselves.
    press("Auto :", "Auto");
    Signal1D expected(*app->dstView->getSignal());
    // Auto has just written its HI bound into the field, so the width must be set after it.
    app->bandWidth->value(5);
    expected.cutLow(5);
    press("Manual :", "LO Cut");
    EXPECT_EQ(samplesText(*app->dstView->getSignal()), samplesText(expected));
    // Samples 2 and 1022 of 1024 lie near the two ends, which shows that a low cut of 5 clears
    // both.
    EXPECT_EQ((*app->dstView->getSignal())[2].re, 0.0);
    EXPECT_EQ((*app->dstView->getSignal())[32 * 32 - 2].re, 0.0);
}

// A sample count that is not a power of two cannot be transformed: the
// transforms and the cuts of a spectrum are refused with an alert.
struct Untransformable {
    const char* load;  // "afm" or "pnm"
    const char* group;
    const char* label;
};

// The manual transforms are tried after Load PNM, since after Load AFM the empty right view would
// bring up a different alert. The manual cuts are absent because they need no transform.
const Untransformable UNTRANSFORMABLE[] = {
    {"afm", "Auto :", "Auto"},
    {"afm", "Auto :", "LO Cut"},
    {"afm", "Auto :", "HI Cut"},
    {"pnm", "Manual :", "FFT"},
    {"pnm", "Manual :", "FFTR"},
    {"pnm", "Auto :", "Auto"},
};

class PowerOfTwo : public OstrelWindow, public ::testing::WithParamInterface<Untransformable> {};

TEST_P(PowerOfTwo, CommandAlertsAndChangesNothing)
{
    const Untransformable& u = GetParam();
    // 48 x 32 gives 1536 samples, between 1024 and 2048.
    if (std::string(u.load) == "afm")
        loadAfm(writeScan(scratch, "scan.000", 48, 32));
    else
        loadPnm(writePicture(scratch, "picture.pnm", 48, 32));
    // The right view is empty after Load AFM and filled after Load PNM, so the pointer may be null
    // and its samples are read only when it is not.
    const Signal1D* right = app->dstView->getSignal();
    const std::string rightSamples = right != nullptr ? samplesText(*right) : "";
    const std::string infos = app->infos->value();
    TraceCapture out;
    press(u.group, u.label);
    // The refusal has to come before the first progress line, so nothing at all may be written.
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(DialogScript::alerts,
              std::vector<std::string>{"The image size must be a power of two:\n48 x 32 = 1536 samples is not one."});
    EXPECT_EQ(app->dstView->getSignal(), right);
    if (right != nullptr) {
        // The same pointer does not prove the same content: a transform or cut in place would show
        // only in the samples.
        EXPECT_EQ(samplesText(*right), rightSamples);
    }
    EXPECT_EQ(std::string(app->infos->value()), infos);
    EXPECT_EQ(app->bandWidth->value(), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Commands, PowerOfTwo, ::testing::ValuesIn(UNTRANSFORMABLE),
                         [](const ::testing::TestParamInfo<Untransformable>& info) {
                             std::string name = std::string(info.param.load) + "_" + info.param.group + info.param.label;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(Processing, ManualCutsStillWorkOnAnyCount)
{
    loadPnm(writePicture(scratch, "picture.pnm", 48, 32));
    Signal1D expected(*app->dstView->getSignal());
    // 40 is the width the untouched field holds. The cut is made directly on the picture's
    // samples, with no transform before it, so their count does not matter.
    expected.cutHigh(40);
    press("Manual :", "HI Cut");
    EXPECT_TRUE(DialogScript::alerts.empty());
    EXPECT_EQ(samplesText(*app->dstView->getSignal()), samplesText(expected));
}

TEST_F(Processing, CtrlSpaceRunsAuto)
{
    loadAfm(writeScan(scratch, "scan.000", 64, 64));
    settle();
    // The key press is made by hand: the toolkit's handlers read the current event from these
    // globals, so all of them must be set before Fl::handle is called. It returns nonzero when a
    // widget took the shortcut.
    Fl::e_keysym = ' ';
    Fl::e_state = FL_CTRL;
    // e_text is a pointer to non-const char, so a literal cannot be assigned to it. The array is
    // static so that the pointer stays valid after the test returns.
    static char space[] = " ";
    Fl::e_text = space;
    Fl::e_length = 1;
    EXPECT_TRUE(Fl::handle(FL_SHORTCUT, app->window));
    ASSERT_NE(app->dstView->getSignal(), nullptr);
    EXPECT_NE(std::string(app->infos->value()).find("\nDetected noise bandwidth : LO="), std::string::npos);
    Signal1D spectrum(*app->srcView->getSignal());
    spectrum.fft();
    EXPECT_EQ(app->bandWidth->value(), static_cast<double>(64 * 64 - spectrum.detectNoiseBand(64, 0.12f)));
}

TEST_F(Processing, ManyAutosKeepTheInfosWithinTheLimit)
{
    const std::string path = writeScan(scratch, "scan.000", 64, 64);
    loadAfm(path);
    const std::string description = app->infos->value();
    // LO and HI add up to 4096, so a line takes at least 41 characters and twelve would need 492.
    // Old lines must therefore have been dropped by the end.
    for (int run = 0; run < 12; ++run)
        press("Auto :", "Auto");
    const std::string infos = app->infos->value();
    EXPECT_LE(infos.size(), 255u);
    EXPECT_EQ(infos.substr(0, description.size()), description);
    const std::string newest = "\nDetected noise bandwidth : LO=";
    EXPECT_NE(infos.rfind(newest), std::string::npos);
    EXPECT_EQ(infos.back(), '\n');
}

// Rows of the information field's inside that hold text, top to bottom.
std::vector<bool> inkedRows(gui& app)
{
    Fl_Output* field = app.infos;
    // The box's borders are left out, as their pixels would count as text. box_dw and box_dh cover
    // both sides together, while box_dx and box_dy give the left and top offsets.
    const int x = field->x() + Fl::box_dx(field->box()), y = field->y() + Fl::box_dy(field->box());
    const int w = field->w() - Fl::box_dw(field->box()), h = field->h() - Fl::box_dh(field->box());
    const std::vector<int> greys = screenGreys(app, x, y, w, h);
    std::vector<bool> inked(h, false);
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            inked[row] = inked[row] || greys[row * w + column] != 0x55;
    return inked;
}

// Once the text no longer fits, the field shows its end: the newest
// detection line above the empty line that follows it at the bottom, where a
// field showing its start would show text cut off.
TEST_F(Processing, InfosKeepTheNewestLineInSight)
{
    loadAfm(writeScan(scratch, "scan.000", 64, 64));
    // fl_height() answers for the font set last, so the field's own font has to be selected first.
    fl_font(app->infos->textfont(), app->infos->textsize());
    const int lineHeight = fl_height();
    int runs = 0;
    // Adds lines until the text no longer fits. The 1 stands for the empty line after the final
    // line feed, which lines() does not count. The bound of 12 is needed because the text stops
    // growing once old lines are dropped.
    for (; runs < 12 && static_cast<int>(lines(app->infos->value()).size() + 1) * lineHeight < app->infos->h(); ++runs)
        press("Auto :", "Auto");
    ASSERT_LT(runs, 12) << "the text never grew longer than the field";
    settle();
    const std::vector<bool> inked = inkedRows(*app);
    const int h = static_cast<int>(inked.size());
    int lowest = h - 1;
    // Ends at -1 when no row is inked, which then fails the second check below.
    while (lowest >= 0 && !inked[lowest])
        --lowest;
    // With 100 rows and a line height of 14, the lowest inked row must lie from 70 to 92: above
    // the empty last line, but no further up than the line before it.
    EXPECT_LT(lowest, h - lineHeight / 2) << "text cut at the bottom";
    EXPECT_GE(lowest, h - 2 * lineHeight - 2) << "no line above the last, empty one";
}

// Every command that computes puts up the wait cursor and takes it down again.
TEST_F(Processing, BusyCursorWhileComputing)
{
    const std::string scan = writeScan(scratch, "scan.000", 64, 64);
    const std::string saved = scratch.file("saved.000");
    struct Step {
        const char* what;
        std::string answer;  // for a chooser; empty: none asked
    };
    // The order matters, as each step uses what earlier ones left: the scan is the source for the
    // "Auto :" commands, their result gives the manual commands a signal in the right view, and
    // the saves need a processed image.
    const Step STEPS[] = {{"File/Load AFM", scan}, {"Auto :/Auto", ""}, {"Auto :/LO Cut", ""}, {"Auto :/HI Cut", ""}, {"Manual :/FFT", ""}, {"Manual :/LO Cut", ""}, {"Manual :/HI Cut", ""}, {"Manual :/FFTR", ""}, {"File/Save AFM", saved}, {"File/Save PNM", scratch.file("saved.pnm")}};
    for (const Step& step : STEPS) {
        const std::string what = step.what;
        const unsigned before = BusyCursor::timesShown();
        // The answer is queued before the command because the chooser opens, and takes it, while
        // the command runs.
        if (!step.answer.empty())
            DialogScript::answer(step.answer);
        if (what.rfind("File/", 0) == 0)
            pick(step.what);
        else
            press(what.substr(0, what.find('/')).c_str(), what.substr(what.find('/') + 1).c_str());
        // The count keeps growing from command to command, so only the difference tells. Exactly
        // one more means that the cursor was put up once, not once for each stage of the work.
        EXPECT_EQ(BusyCursor::timesShown(), before + 1) << what;
        EXPECT_FALSE(BusyCursor::isShown()) << what;
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(DialogScript::alerts.empty()) << DialogScript::alerts.front();
}

}  // namespace
