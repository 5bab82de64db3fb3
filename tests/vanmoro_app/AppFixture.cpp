/*
 * Runs the program's two forms inside a test, with scripts in place of the user, and supplies the
 * scans and comparisons the tests are built on. SetUp installs the scripts and then creates the
 * forms. A test opens a path through a menu click, which takes its answer from a queue, and
 * compares the resulting signal and view bitmap with the same scan loaded directly. TearDown
 * destroys the forms before it removes the scripts, because these capture the fixture. Scans go to
 * one folder shared by the whole process, so their names must differ wherever their contents do.
 */
#include "AppFixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "vanmoro/signal/Lut16.h"
#include "tools/SynthScan.h"
#include "vanmoro/platform/TApplication.h"
#include "vanmoro/platform/TCanvas.h"
#include "tests/support/TestFiles.h"

using namespace vanmoro;

namespace {

// The scans of the whole test process, removed at its end.
ScratchDir& Folder()
{
    static ScratchDir folder;
    return folder;
}

}  // namespace

std::string StripedScan(int width, int height, std::uint32_t seed)
{
    // Holds whether each path was written successfully. A new key starts as false and a failed
    // write leaves it false, so the next call tries again; the path is returned either way.
    static std::map<std::string, bool> written;
    const std::string path = Folder().path + "/striped-" + std::to_string(width) + "x" + std::to_string(height) +
                             "-" + std::to_string(seed) + ".000";
    if (!written[path]) {
        SynthScanOptions options;
        options.width = width;
        options.height = height;
        options.seed = seed;
        written[path] = writeSynthScan(path, options);
    }
    return path;
}

std::string HeightsScan(const std::string& name, int width, int height, const std::vector<std::int16_t>& heights)
{
    const int dataOffset = 256;
    std::string header = "\\Data offset: " + std::to_string(dataOffset) + "\r\n\\Valid data len X: " +
                         std::to_string(width) + "\r\n\\Valid data len Y: " + std::to_string(height) + "\r\n";
    // Pads the header with NUL bytes up to the offset it announces, so the first height sits at
    // byte 256. The text must stay shorter than that, or resize would cut it.
    header.resize(dataOffset, '\0');
    const std::string path = Folder().path + "/" + name + ".000";
    std::ofstream file(path, std::ios::binary);
    file << header;
    for (const std::int16_t h : heights) {
        // Heights go out low byte first, whatever the machine's own order. The unsigned copy makes
        // the shift plain for negative heights: -2 becomes 0xFFFE and is written as FE, FF.
        const auto bits = static_cast<std::uint16_t>(h);
        file.put(static_cast<char>(bits & 0xFF));
        file.put(static_cast<char>(bits >> 8));
    }
    return path;
}

std::string MissingScan()
{
    return Folder().path + "/no-such-scan.000";
}

Signal1D LoadedSignal(const std::string& path)
{
    Signal1D signal;
    signal.load(path.c_str());
    return signal;
}

std::vector<TColor> Snapshot(const TBitmap* view)
{
    std::vector<TColor> colours;
    for (int y = 0; y < view->Height(); ++y)
        for (int x = 0; x < view->Width(); ++x)
            colours.push_back(view->Canvas->Pixel(x, y));
    return colours;
}

::testing::AssertionResult ViewShows(const TBitmap* view, const Signal1D& expected)
{
    if (view->Width() != 256 || view->Height() != 256)
        return ::testing::AssertionFailure() << "view is " << view->Width() << " x " << view->Height();
    // The scale is rebuilt from the expected signal rather than taken from the form, so a form
    // that kept an outdated range fails here too.
    Lut16 scale;
    scale.setRange(expected.minimum(), expected.maximum());
    const unsigned width = expected.getWidth(), height = expected.getHeight();
    int wrong = 0;
    std::string first;
    for (unsigned y = 0; y < 256; ++y) {
        for (unsigned x = 0; x < 256; ++x) {
            // Integer division truncates: for a width of 512, x = 1 gives 511 / 255 = 2 and x =
            // 255 gives 511. A height of 0 would wrap in the subtraction, but the test on the next
            // line then keeps the result from being used.
            const unsigned line = (height - 1) * y / 255, column = (width - 1) * x / 255;
            const float value = y < height && x < width ? expected.getSample(line * width + column).re : 0.0f;
            const TColor want = scale.lookup(value);
            const TColor got = view->Canvas->Pixel(static_cast<int>(x), static_cast<int>(y));
            // The count goes up only when the colours differ, since && stops before it otherwise;
            // the text is kept for the first difference alone.
            if (got != want && wrong++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got) +
                        ", expected " + std::to_string(want);
        }
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels wrong; first: " << first;
}

::testing::AssertionResult SameSignal(const Signal1D& actual, const Signal1D& expected)
{
    if (actual.isEmpty() != expected.isEmpty() || actual.isLoaded() != expected.isLoaded())
        return ::testing::AssertionFailure() << "flags differ";
    if (actual.getCount() != expected.getCount() || actual.getWidth() != expected.getWidth() ||
        actual.getHeight() != expected.getHeight())
        return ::testing::AssertionFailure() << "sizes differ: " << actual.getWidth() << " x " << actual.getHeight()
                                             << " against " << expected.getWidth() << " x " << expected.getHeight();
    for (unsigned k = 0; k < actual.getCount(); ++k) {
        const ComplexF a = actual.getSample(k), e = expected.getSample(k);
        // Comparing bytes tells -0.0 from 0.0 and accepts a NaN that has the same bits, where ==
        // would do the opposite in both cases.
        if (std::memcmp(&a, &e, sizeof a) != 0)
            return ::testing::AssertionFailure() << "sample " << k << " is (" << a.re << ", " << a.im
                                                 << "), expected (" << e.re << ", " << e.im << ")";
    }
    return ::testing::AssertionSuccess();
}

namespace {
const TColor kMark = RGBToColor(0x56, 0x34, 0x12);
}

void Mark(TBitmap* view)
{
    view->Canvas->SetPixel(7, 9, kMark);
}

bool Marked(const TBitmap* view)
{
    return view->Canvas->Pixel(7, 9) == kMark;
}

bool DiffersFrom(const Signal1D& a, const Signal1D& b)
{
    if (a.getCount() != b.getCount())
        return true;
    for (unsigned k = 0; k < a.getCount(); ++k)
        if (a.getSample(k).re != b.getSample(k).re)
            return true;
    return false;
}

// Also called from inside a test to start over, so it resets the counters, the dialog script and
// the message boxes itself.
void VanmoroForms::SetUp()
{
    dialog = nullptr;
    dialogShowings = 0;
    chooserRuns = 0;
    TForm::SetModalScript([this](TForm& form) {
        ++dialogShowings;
        if (dialog)
            dialog(static_cast<TForm2&>(form));
    });
    TOpenDialog::SetExecuteScript([this](TOpenDialog& chooser) {
        ++chooserRuns;
        // Both values are taken before the answer replaces the file name, so a test sees what the
        // program proposed.
        chooserName = chooser.FileName();
        chooserFolder = chooser.InitialDir();
        if (chooserAnswers.empty())
            return false;
        chooser.SetFileName(chooserAnswers.front());
        chooserAnswers.pop_front();
        return true;
    });
    boxAnswers.clear();
    boxes.clear();
    TApplication::SetMessageScript([this](const std::string& text, const std::string& caption, int) {
        boxes.push_back(caption + ": " + text);
        if (boxAnswers.empty()) {
            ADD_FAILURE() << "unexpected message box: " << text;
            return static_cast<int>(IDNO);
        }
        const int pressed = boxAnswers.front();
        boxAnswers.pop_front();
        return pressed;
    });
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
}

void VanmoroForms::TearDown()
{
    // The forms go first, while their scripts still exist, and the check then lets FLTK finish
    // pending work on their windows.
    Application->DestroyComponents();
    Fl::check();
    TForm::SetModalScript(nullptr);
    TOpenDialog::SetExecuteScript(nullptr);
    TApplication::SetMessageScript(nullptr);
}

void VanmoroForms::Open(const std::string& path)
{
    chooserAnswers.assign(1, path);
    Form1->Ouvrir1->Click();
}

void VanmoroForms::SaveAs(const std::string& path)
{
    // The path goes ahead of anything queued by Answer: after Answer("b"), SaveAs("a") replies a,
    // then b, then cancels. Answers left over are dropped so that they cannot reach a later
    // dialog.
    chooserAnswers.push_front(path);
    Form1->Enregistrersous1->Click();
    chooserAnswers.clear();
}

void VanmoroForms::OpenCancelled()
{
    chooserAnswers.clear();
    Form1->Ouvrir1->Click();
}

void PressOk(TForm2& form)
{
    form.Button1->Click();
}

void PressAnnuler(TForm2& form)
{
    form.Button2->Click();
}

void PressCloseBox(TForm2& form)
{
    form.Window()->do_callback();
}
