// The File menu: loading scans and pictures, saving, and files that are refused.
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>

#include "GuiTestSupport.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "afm/ReadStatus.h"
#include "ostrel/signal/Signal1D.h"
#include "ostrel/app/Sigwidget.h"
#include "ostrel/app/gui.h"

using namespace afm;
using namespace ostrel;

namespace {

using FileCommands = OstrelWindow;

// Rebuilds the trace line printed when a signal is displayed, so the tests can compare it word for
// word. The ends are printed as truncated integers and the factor is 255 divided by the range.
std::string stretchLine(const Signal1D& s)
{
    const double mx = s.maximum(), mn = s.minimum();
    // The difference is taken in double and truncated once. With a minimum of -0.6 and a maximum
    // of 10.5 the range is 11, although the line prints 0 and 10 as the ends; subtracting the
    // printed values would give a different factor.
    int range = static_cast<int>(mx - mn);
    range = range < 0 ? -range : range;
    char line[128];
    std::snprintf(line, sizeof line, "Etalement dyn : %d %d %e", static_cast<int>(mn), static_cast<int>(mx),
                  255.0 / range);
    return line;
}

// The scan is twice as wide as high, so a swap of width and height anywhere between the reader,
// the views and the info line fails the test.
TEST_F(FileCommands, LoadAfmDescribesTheImageAndSizesBothViews)
{
    const std::string path = writeScan(scratch, "scan1", 512, 256);
    loadAfm(path);
    // The count is asserted rather than expected, because the next lines index calls[0].
    ASSERT_EQ(DialogScript::calls.size(), 1u);
    EXPECT_EQ(DialogScript::calls[0].title, "Pick a file");
    EXPECT_EQ(DialogScript::calls[0].pattern, "*");
    EXPECT_EQ(std::string(app->infos->value()), "Image: [ 512 x 256 ] (" + path + ") ");
    for (Sigwidget* view : {app->srcView, app->dstView}) {
        EXPECT_EQ(view->getImgWidth(), 512);
        EXPECT_EQ(view->getImgHeight(), 256);
    }
    // A null signal has to stop the test here, as the lines below dereference it.
    ASSERT_NE(app->srcView->getSignal(), nullptr);
    EXPECT_NE(app->srcView->getSignal()->getSource(), nullptr);
    EXPECT_EQ(app->loadedScan(), app->srcView->getSignal()->getSource()) << "the window owns the scan the signal refers to";
    EXPECT_EQ(app->srcView->getSignal()->getCount(), 512u * 256u);
    // Loading a scan fills only the left view; the right one gets its signal when a command
    // processes the scan. A PNM load behaves differently and copies the signal across at once.
    EXPECT_EQ(app->dstView->getSignal(), nullptr);
    EXPECT_TRUE(DialogScript::alerts.empty());
}

TEST_F(FileCommands, LoadAfmThenAutoTraceLineByLine)
{
    const std::string path = writeScan(scratch, "scan.000", 256, 256, 3);
    // What the source and the cleaned signal are, from the same chain of operations.
    ImageAFM scan(path.c_str());
    // The reference chain works on a copy, because fft, cutLow and fftr change the signal in place
    // and the untouched source is still needed for the first stretch line.
    Signal1D source(scan);
    Signal1D cleaned(source);
    cleaned.fft();
    // The noise band is found on the transformed samples, so this has to stand between fft and
    // cutLow. The threshold is 0.12, worked out in double and then narrowed to float.
    const unsigned lo = cleaned.detectNoiseBand(256, static_cast<float>(12.0 / 100));
    cleaned.cutLow(static_cast<int>(lo));
    cleaned.fftr();

    // Capturing starts only after the reference chain has run: ImageAFM and Signal1D print trace
    // lines of their own, and these would otherwise appear twice.
    TraceCapture out;
    loadAfm(path);
    press("Auto :", "Auto");
    // The lines up to the first getImage come from the load, which displays the source; the rest
    // come from Auto, which displays the cleaned signal. The whole list is compared, so one extra,
    // missing or reordered step fails.
    const std::vector<std::string> expected = {
        "void gui::cbLoadAfm (Fl_Widget* W,void* Obj) ",
        "... loading new image",
        "void ImageAFM::load(" + path + ") ",
        "... lit entete",
        "... lit entete : over ",
        "... infos ",
        "... alloc dest ",
        "... signaling ",
        "Signal1D::Signal1D(ImageAFM &img) ",
        "... showing ",
        stretchLine(source),
        "getImage(256, 256) : over",
        "... fft  ",
        "... filtering ",
        "... fftr",
        "... display",
        stretchLine(cleaned),
        "getImage(256, 256) : over",
    };
    EXPECT_EQ(lines(out.text()), expected);
    // Samples are compared as text with 17 significant digits, enough to tell any two different
    // doubles apart, so Auto has to match the reference chain exactly and not just closely.
    EXPECT_EQ(samplesText(*app->dstView->getSignal()), samplesText(cleaned));
}

// Loading over a processed scan must free everything that hangs on the old one before the new file
// is read in. The destructors' trace lines show the order.
TEST_F(FileCommands, SecondLoadReleasesPicturesSignalsAndScanFirst)
{
    // A scan 128 high prints 128 when destroyed, while the pictures print 256, so the trace tells
    // the scan's release from theirs.
    loadAfm(writeScan(scratch, "first.000", 256, 128));
    press("Auto :", "Auto");
    settle();
    // The second file is written before capturing starts, which keeps the trace to what the load
    // itself prints.
    const std::string second = writeScan(scratch, "second.000", 64, 64, 2);
    TraceCapture out;
    loadAfm(second);
    const std::vector<std::string> traced = lines(out.text());
    const std::vector<std::string> expectedStart = {
        "void gui::cbLoadAfm (Fl_Widget* W,void* Obj) ",
        "ImageGeneric<T>::~ImageGeneric() 256 ",  // left picture, resampled to the view
        "ImageGeneric<T>::~ImageGeneric() 256 ",  // right picture
        "ImageGeneric<T>::~ImageGeneric() 128 ",  // the first scan
        "... loading new image",
    };
    // Guards the begin() + 5 below, which would run past the end of a shorter trace. Only the
    // first five lines matter here; the rest of a load is checked in
    // LoadAfmThenAutoTraceLineByLine.
    ASSERT_GE(traced.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(traced.begin(), traced.begin() + 5), expectedStart);
    EXPECT_EQ(app->dstView->getSignal(), nullptr);
    EXPECT_EQ(app->dstView->picture(), nullptr);
    EXPECT_EQ(std::string(app->infos->value()), "Image: [ 64 x 64 ] (" + second + ") ");
    EXPECT_EQ(app->srcView->getImgWidth(), 64);
}

TEST_F(FileCommands, LoadPnmShowsThePlainPictureAndCopiesItToTheRight)
{
    const std::string path = writePicture(scratch, "picture.pnm", 64, 32);
    loadPnm(path);
    ASSERT_EQ(DialogScript::calls.size(), 1u);
    EXPECT_EQ(DialogScript::calls[0].pattern, "*.pnm");
    EXPECT_EQ(std::string(app->infos->value()), "Image: [ 64 x 32 ] (" + path + ") ");
    ASSERT_NE(app->dstView->getSignal(), nullptr);
    // The right view holds a signal but no picture yet, so a save straight after loading cannot
    // count on one being there.
    EXPECT_EQ(app->dstView->picture(), nullptr);
    // A picture has no scan behind it: the signal has no source and the window owns none. Save AFM
    // is refused for such a signal.
    EXPECT_EQ(app->srcView->getSignal()->getSource(), nullptr);
    EXPECT_EQ(app->loadedScan(), nullptr);
    EXPECT_EQ(samplesText(*app->dstView->getSignal()), samplesText(*app->srcView->getSignal()));
    settle();
    ImageGray picture(path.c_str());
    // The left view shows the file's own greys, only rescaled from 64 x 32 to 256 x 256 and not
    // stretched. shownAs deletes the image passed to it, hence a separate one from the local
    // picture.
    EXPECT_EQ(viewGreys(*app, app->srcView), shownAs(new ImageGray(path.c_str()), 256, 256));
    // The view goes on reporting the file's height of 32, not the 256 pixels it is drawn with.
    EXPECT_EQ(app->srcView->getImgHeight(), picture.getHeight());
}

// No processing happens between load and save, so the greys must come back identical. The 40 x 24
// size also shows that the file is written at the image's size and not at the view's 256 x 256.
TEST_F(FileCommands, SavePnmRightAfterLoadPnmWritesThePictureUnchanged)
{
    const std::string path = writePicture(scratch, "picture.pnm", 40, 24, 5);
    const std::string saved = scratch.file("saved.pnm");
    loadPnm(path);
    // The answer must be queued before pick, because pick runs the command to its end and the
    // chooser takes its answer during that call.
    DialogScript::answer(saved);
    pick("File/Save PNM");
    EXPECT_TRUE(DialogScript::alerts.empty());
    ImageGray original(path.c_str()), written(saved.c_str());
    ASSERT_EQ(written.status(), afm::ReadStatus::Ok);
    EXPECT_EQ(written.getWidth(), 40);
    EXPECT_EQ(pictureGreys(written), pictureGreys(original));
}

// Save PNM writes the picture the right view shows, at the image's size:
// stretched after Auto and FFTR, clamped after the manual FFT. The file and
// the screen agree.
struct ShownPicture {
    // Used as the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    const char* source;  // a sample scan, or "" for a synthetic one
    // Pairs of group label and button label, pressed in this order after the scan is loaded.
    std::vector<std::pair<const char*, const char*>> presses;
    // The mode the right view must report after the presses. It also selects which Signal1D method
    // builds the expected picture.
    bool stretched;
};

class SavedPicture : public OstrelWindow, public ::testing::WithParamInterface<ShownPicture> {};

// Compares three things for each row: the saved file with a picture made afresh from the signal,
// then the screen with the saved file read back.
TEST_P(SavedPicture, IsThePictureTheRightViewShows)
{
    const ShownPicture& c = GetParam();
    // The synthetic scan is written for every row and simply left unused when the row names a
    // sample.
    std::string path = writeScan(scratch, "scan.000", 128, 64, 6);
    if (c.source[0] != '\0') {
        path = std::string(AFM_SAMPLES_DIR) + "/" + c.source;
        struct stat info;
        // A sample that is not on this machine skips the row instead of failing it.
        if (stat(path.c_str(), &info) != 0)
            GTEST_SKIP() << path << " is not there";
    }
    loadAfm(path);
    for (const auto& press : c.presses)
        this->press(press.first, press.second);
    settle();
    // Checked before saving, since in the wrong mode the expected picture below would be of the
    // wrong kind and the grey comparison would say little about the cause.
    ASSERT_EQ(app->dstView->showsStretched(), c.stretched);
    const std::string saved = scratch.file("saved.pnm");
    DialogScript::answer(saved);
    pick("File/Save PNM");
    ASSERT_TRUE(DialogScript::alerts.empty());

    const Signal1D& signal = *app->dstView->getSignal();
    const int w = app->dstView->getImgWidth(), h = app->dstView->getImgHeight();
    // Both calls hand over a new image that belongs to the test, which deletes it after the
    // comparison.
    ImageGray* expected = c.stretched ? signal.getImageStretched(w, h) : signal.getImage(w, h);
    ImageGray written(saved.c_str());
    ASSERT_EQ(written.status(), afm::ReadStatus::Ok);
    EXPECT_EQ(written.getWidth(), w);
    EXPECT_EQ(written.getHeight(), h);
    EXPECT_EQ(pictureGreys(written), pictureGreys(*expected));
    delete expected;
    EXPECT_EQ(viewGreys(*app, app->dstView), shownAs(new ImageGray(saved.c_str()), 256, 256));
}

// Auto followed by FFT goes from stretched to clamped, and FFT followed by FFTR goes back to
// stretched, so a mode left over from the previous command is noticed in either direction.
const ShownPicture SHOWN_PICTURES[] = {
    {"AfterAuto", "", {{"Auto :", "Auto"}}, true},
    {"AfterAutoOfScan07", "scan-07.000", {{"Auto :", "Auto"}}, true},
    {"AfterAutoAndManualFft", "", {{"Auto :", "Auto"}, {"Manual :", "FFT"}}, false},
    {"AfterManualFftr", "", {{"Auto :", "HI Cut"}, {"Manual :", "FFT"}, {"Manual :", "FFTR"}}, true},
};

// The generator replaces the numeric index, so a failure reads
// Views/SavedPicture.IsThePictureTheRightViewShows/AfterAuto.
INSTANTIATE_TEST_SUITE_P(Views, SavedPicture, ::testing::ValuesIn(SHOWN_PICTURES),
                         [](const ::testing::TestParamInfo<ShownPicture>& info) { return std::string(info.param.name); });

TEST_F(FileCommands, SaveAfmOfAPictureAlertsAndWritesNothing)
{
    loadPnm(writePicture(scratch, "picture.pnm", 32, 32));
    press("Auto :", "Auto");
    const std::string target = scratch.file("out.000");
    // This answer is there for a chooser that must not appear. If the refusal came too late, the
    // save would get a usable name and the checks below would notice the file or the call.
    DialogScript::answer(target);
    // Drops the call recorded by loadPnm, so that an empty list at the end means Save AFM asked
    // for nothing.
    DialogScript::calls.clear();
    TraceCapture trace;
    pick("File/Save AFM");
    ASSERT_EQ(DialogScript::alerts.size(), 1u);
    EXPECT_EQ(DialogScript::alerts[0],
              "This image has no AFM header: it was loaded from a PNM picture.\nIt can be saved with \"Save PNM\".");
    struct stat info;
    EXPECT_NE(stat(target.c_str(), &info), 0);
    // Refused before the chooser is shown: no file name is asked for, nothing extracted.
    EXPECT_TRUE(DialogScript::calls.empty());
    EXPECT_EQ(trace.text(), "void gui::cbSaveAfm (Fl_Widget* W,void* Obj) \n");
}

// Saves that cannot be done: the alert names the file, and what stood there stays.
TEST_F(FileCommands, FailingSavesAlertAndKeepWhatWasThere)
{
    loadAfm(writeScan(scratch, "scan.000", 32, 32));
    press("Auto :", "Auto");
    // The folder "missing" is never created, so the target's parent does not exist (ENOENT). The
    // other target is itself a folder (EISDIR).
    const std::string noFolder = scratch.file("missing/out.000");
    const std::string folder = scratch.file("a-folder");
    mkdir(folder.c_str(), 0755);
    for (const char* command : {"File/Save AFM", "File/Save PNM"}) {
        for (const std::string& target : {noFolder, folder}) {
            // Cleared on each of the four turns, two commands by two targets, so that exactly one
            // alert belongs to the save just tried.
            DialogScript::alerts.clear();
            DialogScript::answer(target);
            pick(command);
            ASSERT_EQ(DialogScript::alerts.size(), 1u) << command << " " << target;
            // The reason in the C library's words: no folder to make the file
            // in, or a folder where the file would go.
            const char* reason = std::strerror(target == noFolder ? ENOENT : EISDIR);
            EXPECT_EQ(DialogScript::alerts[0], "Cannot write " + target + ":\n" + reason +
                                                   ".\nAn earlier file of that name is left as it was.");
        }
    }
    struct stat info;
    // The folder must still be a folder: a failed save may not have removed or replaced it.
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(FileCommands, CancelledChoosersChangeNothing)
{
    const std::string path = writePicture(scratch, "picture.pnm", 32, 32);
    loadPnm(path);
    // The signals' addresses are kept, so a view that released its signal and built an equal one
    // would also fail.
    const Signal1D* source = app->srcView->getSignal();
    const Signal1D* copy = app->dstView->getSignal();
    const std::string infos = app->infos->value();
    // Save AFM of a picture is refused before any chooser is shown (tested above).
    for (const char* command : {"File/Load AFM", "File/Load PNM", "File/Save PNM"}) {
        // The scripted chooser turns an empty answer into a null pointer, which stands for Cancel.
        DialogScript::answer("");
        pick(command);
        EXPECT_EQ(app->srcView->getSignal(), source) << command;
        EXPECT_EQ(app->dstView->getSignal(), copy) << command;
        EXPECT_NE(app->srcView->picture(), nullptr) << command;
        EXPECT_EQ(std::string(app->infos->value()), infos) << command;
    }
    EXPECT_TRUE(DialogScript::alerts.empty());
    // One call from loadPnm and one from each of the three cancelled commands: every chooser was
    // really shown.
    EXPECT_EQ(DialogScript::calls.size(), 4u);
}

TEST_F(FileCommands, LongPathIsCutInTheInfos)
{
    std::string folder = scratch.path;
    for (int i = 0; i < 4; ++i) {
        // Four folders named with 70 times a, b, c and d add 284 characters with their slashes,
        // and "/scan.000" adds 9. The path passes 255 while each single name stays well below the
        // usual limit of 255 for one name.
        folder += "/" + std::string(70, 'a' + i);
        // mkdir makes only the last level, so the folders are created one by one from the outside
        // in.
        mkdir(folder.c_str(), 0755);
    }
    const std::string path = writeScanAt(folder + "/scan.000", 16, 16);
    ASSERT_GT(path.size(), 255u);
    loadAfm(path);
    const std::string infos = app->infos->value();
    EXPECT_EQ(infos.size(), 255u);
    // The text in front of the path takes 20 characters, which leaves 235 for the path; its end
    // and the closing bracket are cut off.
    EXPECT_EQ(infos, ("Image: [ 16 x 16 ] (" + path).substr(0, 255));
    // Only the displayed text is cut. The file is opened by its full path and loads normally.
    EXPECT_NE(app->srcView->getSignal(), nullptr);
}

// Files the readers turn down: the alert names the file and the reason.
struct Refusal {
    const char* name;
    const char* command;
    const char* contents;  // null: no such file; "" with isFolder: a folder
    // Decides first: for a folder the contents are not looked at, so those rows hold "" there.
    bool isFolder;
    afm::ReadStatus reason;
};

// Each row breaks one thing. The header of ScanCutShort is 18 + 23 + 23 = 64 bytes long, so the
// file ends exactly at its data offset with no sample of the 16 x 16 promised. PictureCutShort
// announces 8 x 8, or 64 samples, and gives 3.
const Refusal REFUSALS[] = {
    {"MissingScan", "File/Load AFM", nullptr, false, afm::ReadStatus::CannotOpen},
    {"FolderAsScan", "File/Load AFM", "", true, afm::ReadStatus::NotAFile},
    {"EmptyScanFile", "File/Load AFM", "", false, afm::ReadStatus::NoWidth},
    {"ScanOfNoWidth", "File/Load AFM", "\\Data offset: 64\r\n\\Valid data len X: 0\r\n\\Valid data len Y: 4\r\n", false,
     afm::ReadStatus::BadSize},
    {"ScanCutShort", "File/Load AFM", "\\Data offset: 64\r\n\\Valid data len X: 16\r\n\\Valid data len Y: 16\r\n", false,
     afm::ReadStatus::Truncated},
    {"MissingPicture", "File/Load PNM", nullptr, false, afm::ReadStatus::CannotOpen},
    {"FolderAsPicture", "File/Load PNM", "", true, afm::ReadStatus::NotAFile},
    {"PictureOfNoSize", "File/Load PNM", "P2\n", false, afm::ReadStatus::PnmNoSize},
    {"EmptyPicture", "File/Load PNM", "P2\n0 0\n255\n", false, afm::ReadStatus::BadSize},
    {"PictureCutShort", "File/Load PNM", "P2\n# short\n8 8\n255\n1 2 3\n", false, afm::ReadStatus::PnmTooFewSamples},
    {"PictureWithText", "File/Load PNM", "P2\n2 2\n255\n1 x 3 4\n", false, afm::ReadStatus::PnmNotANumber},
};

class RefusedFiles : public OstrelWindow, public ::testing::WithParamInterface<Refusal> {};

// A picture is loaded and processed first, so that both views hold something a refused load could
// destroy. Signals, pictures, info text and pixels are then compared with their state before.
TEST_P(RefusedFiles, AlertNamesTheFileAndLeavesEverythingAsItWas)
{
    const Refusal& r = GetParam();
    loadPnm(writePicture(scratch, "earlier.pnm", 32, 32));
    press("Auto :", "Auto");
    settle();
    const Signal1D* source = app->srcView->getSignal();
    const Signal1D* processed = app->dstView->getSignal();
    const std::string infos = app->infos->value();
    // The pixels are taken after settle, when the views are drawn, and compared again at the end
    // after another settle.
    const std::vector<int> left = viewGreys(*app, app->srcView);

    const std::string path = scratch.file("refused");
    // The folder test comes first because folder rows also have non-null contents. With null
    // contents nothing is created, and the path stays missing.
    if (r.isFolder)
        mkdir(path.c_str(), 0755);
    else if (r.contents != nullptr)
        writeBytes(path, r.contents);
    TraceCapture out;
    DialogScript::answer(path);
    pick(r.command);
    const std::vector<std::string> traced = lines(out.text());
    ASSERT_EQ(DialogScript::alerts.size(), 1u);
    // A file that does not open is told with the system's reason too.
    const std::string reason = std::string(afm::readStatusText(r.reason)) +
                               (r.reason == afm::ReadStatus::CannotOpen ? std::string(" (") + std::strerror(ENOENT) + ")" : "");
    EXPECT_EQ(DialogScript::alerts[0], "Cannot read " + path + ":\n" + reason + ".");
    // Destructors and loaders print trace lines too, so a single line shows that nothing was
    // released or built before the refusal.
    EXPECT_EQ(traced.size(), 1u) << "only the command's first line";
    EXPECT_EQ(app->srcView->getSignal(), source);
    EXPECT_EQ(app->dstView->getSignal(), processed);
    EXPECT_NE(app->srcView->picture(), nullptr);
    EXPECT_NE(app->dstView->picture(), nullptr);
    EXPECT_EQ(std::string(app->infos->value()), infos);
    settle();
    EXPECT_EQ(viewGreys(*app, app->srcView), left);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFiles, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Why a file does not open, in the system's words, for scans and pictures
// alike: a name through a file, a link that leads to itself, a name longer
// than the system takes, a file the user may not read (not for root).
TEST_F(FileCommands, FilesThatDoNotOpenAreRefusedWithTheSystemsReason)
{
    const std::string plain = writeScan(scratch, "plain.000", 16, 16);
    const std::string loop = scratch.file("loop");
    // The link names itself as its target. symlink does not look at the target, so this succeeds,
    // and opening it later fails with ELOOP.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::string unreadable = writeScan(scratch, "unreadable.000", 16, 16);
    // Permissions are removed only after the file has been written, so the scan itself is complete
    // and only opening it fails.
    chmod(unreadable.c_str(), 0);
    // Each path is paired with the errno that opening it gives. The third name is 300 + 4 = 304
    // characters, above the usual limit of 255 for one name.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {plain + "/scan.000", ENOTDIR},
        {loop, ELOOP},
        {scratch.file(std::string(300, 'n') + ".000"), ENAMETOOLONG},
        {unreadable, EACCES},
    };
    for (const auto& c : cases) {
        if (c.error == EACCES && geteuid() == 0)
            continue;  // root reads every file
        for (const char* command : {"File/Load AFM", "File/Load PNM"}) {
            DialogScript::alerts.clear();
            DialogScript::answer(c.path);
            pick(command);
            ASSERT_EQ(DialogScript::alerts.size(), 1u) << command << " " << c.path;
            EXPECT_EQ(DialogScript::alerts[0], "Cannot read " + c.path + ":\nthe file cannot be opened (" +
                                                   std::strerror(c.error) + ").")
                << command;
        }
    }
    // Nothing was loaded in this test before the refusals, so the left view must still be without
    // a signal.
    EXPECT_EQ(app->srcView->getSignal(), nullptr);
}

// Saving over an existing file is asked first: "Cancel" writes nothing and
// shows the chooser again, in the folder of the name declined; "Replace"
// writes. The file loaded into the window is never saved over, under any of
// its names (its own path, a symbolic or a hard link): the alert says why and
// the chooser comes back. Cancelling that chooser ends the save with the
// file as it was.
TEST_F(FileCommands, SavesAskBeforeReplacingAndNeverReplaceTheLoadedFile)
{
    const std::string source = writeScan(scratch, "scan.000", 32, 32, 4);
    const std::string picture = writePicture(scratch, "picture.pnm", 32, 32, 4);
    // Another seed gives this file other contents than the loaded scan. It is the one existing
    // file the window has not read, so it may be replaced after a question.
    const std::string other = writeScan(scratch, "other.000", 32, 32, 9);
    const std::string symbolic = scratch.file("symbolic.000"), hard = scratch.file("hard.000");
    ASSERT_EQ(symlink(source.c_str(), symbolic.c_str()), 0);
    ASSERT_EQ(link(source.c_str(), hard.c_str()), 0);
    // The bytes are kept before any command runs, to prove later which files were touched and to
    // restore the one that gets replaced.
    const std::string sourceBytes = readBytes(source), pictureBytes = readBytes(picture), otherBytes = readBytes(other);
    // The picture is loaded first, then the scan: both are files this window read.
    loadPnm(picture);
    loadAfm(source);
    press("Auto :", "Auto");

    for (const char* command : {"File/Save AFM", "File/Save PNM"}) {
        SCOPED_TRACE(command);
        // The first three names lead to the same file, so comparing path strings would miss two of
        // them. The picture was loaded earlier and is no longer shown, yet it stays protected.
        for (const std::string& loaded : {source, symbolic, hard, picture}) {
            DialogScript::alerts.clear();
            DialogScript::calls.clear();
            DialogScript::answer(loaded);
            // The refusal brings the chooser back, so a second answer is needed; being empty, it
            // cancels and ends the command.
            DialogScript::answer("");
            TraceCapture out;
            pick(command);
            ASSERT_EQ(DialogScript::alerts.size(), 1u) << loaded;
            EXPECT_EQ(DialogScript::alerts[0], "Cannot save over " + loaded +
                                                   ":\nthis window loaded it, and the data it holds would be lost.\n"
                                                   "Nothing was written; choose another name.");
            ASSERT_EQ(DialogScript::calls.size(), 2u) << "the chooser comes back";
            EXPECT_EQ(DialogScript::calls[1].start, scratch.path + "/");
            // The loaded file is refused outright, before the question about replacing is put.
            EXPECT_TRUE(DialogScript::questions.empty());
            EXPECT_EQ(out.text().find("... extract"), std::string::npos) << "nothing was made for saving";
        }
        // Another file: declined, then replaced.
        DialogScript::calls.clear();
        DialogScript::answer(other);
        // Declining reopens the chooser, which then takes the empty answer queued next. That makes
        // two chooser calls but one question.
        DialogScript::reply(false);
        DialogScript::answer("");
        pick(command);
        ASSERT_EQ(DialogScript::questions.size(), 1u);
        EXPECT_EQ(DialogScript::questions[0], other + " already exists.\nReplace it? [Cancel|Replace]");
        EXPECT_EQ(DialogScript::calls.size(), 2u);
        EXPECT_EQ(readBytes(other), otherBytes);
        DialogScript::questions.clear();
        DialogScript::answer(other);
        DialogScript::reply(true);
        pick(command);
        EXPECT_EQ(DialogScript::questions.size(), 1u);
        EXPECT_NE(readBytes(other), otherBytes) << "replaced once the user said so";
        DialogScript::questions.clear();
        ::unlink(other.c_str());
        // Puts the original bytes back into a fresh file, so that Save PNM starts from the same
        // state as Save AFM did.
        writeBytes(other, otherBytes);
    }
    // The symbolic and hard links share this file's data, so one comparison covers all three
    // names.
    EXPECT_EQ(readBytes(source), sourceBytes);
    EXPECT_EQ(readBytes(picture), pictureBytes);
    // A new name is written without a question.
    DialogScript::answer(scratch.file("new.000"));
    pick("File/Save AFM");
    EXPECT_TRUE(DialogScript::questions.empty());
    EXPECT_TRUE(pathExists(scratch.file("new.000")));
}

}  // namespace
