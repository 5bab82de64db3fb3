// The main form: its layout, "Ouvrir", "Quitter", the views and the buttons
// that move signals between them.

#include <string>
#include <vector>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "AppFixture.h"
#include "tests/support/TestFiles.h"
#include "vanmoro/platform/TApplication.h"
#include "vanmoro/platform/TCanvas.h"

using namespace vanmoro;

namespace {

using VanmoroAppMainForm = VanmoroForms;

TEST_F(VanmoroAppMainForm, FormHasItsCaptionPlaceAndSize)
{
    EXPECT_EQ(Form1->Caption(), "Vanmoro");
    EXPECT_EQ(Form1->Window()->x(), 332);
    EXPECT_EQ(Form1->Window()->y(), 259);
    EXPECT_EQ(Form1->ClientWidth(), 542);
    EXPECT_EQ(Form1->ClientHeight(), 337);
    EXPECT_EQ(Form1->BorderStyle(), bsSingle);
    const struct {
        TControl* control;
        int left, top, width, height, tabOrder;
        const char* caption;
    } controls[] = {
        {Form1->StatusBar1, 0, 318, 542, 19, -1, ""},
        {Form1->Button1, 160, 288, 75, 25, 1, "<<"},
        {Form1->Button3, 240, 288, 75, 25, 3, "<->"},
        {Form1->Button2, 320, 288, 75, 25, 2, ">>"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.control->Parent(), Form1);
        EXPECT_EQ(c.control->Widget()->x(), c.left);
        // The menu bar takes up the top of the same window, so every control sits lower by its
        // height than its own top says.
        EXPECT_EQ(c.control->Widget()->y(), c.top + TForm::kMenuHeight);
        EXPECT_EQ(c.control->Widget()->w(), c.width);
        EXPECT_EQ(c.control->Widget()->h(), c.height);
        EXPECT_EQ(c.control->Caption(), c.caption);
        // Here -1 means that the tab order is not compared, unlike in the options dialog's table,
        // where -1 is itself the expected value.
        if (c.tabOrder >= 0) {
            EXPECT_EQ(c.control->TabOrder(), c.tabOrder);
        }
    }
}

TEST_F(VanmoroAppMainForm, MenuHoldsTheCommandsInOrder)
{
    const struct {
        TMenuItem* menu;
        std::vector<std::string> entries;
    } menus[] = {
        {Form1->Fichier1, {"Ouvrir", "Enregistrer sous...", "-", "Quitter"}},
        {Form1->Traitement1,
         {"Correction", "Option filtre", "-", "Correction simple", "TFR", "TFR -1", "Filtrage", "Bruit",
          "Bruit simple"}},
        {Form1->Aide1, {"Aide", "A propos"}},
    };
    // Stops the test on a wrong count, since the loop below would otherwise ask for menus that may
    // not exist.
    ASSERT_EQ(Form1->MainMenu1->Items->Count(), 3);
    for (int m = 0; m < 3; ++m) {
        const auto& menu = menus[m];
        EXPECT_EQ(Form1->MainMenu1->Items->Item(m), menu.menu);
        // The captions are gathered first and compared as one list, so a missing, extra or
        // misplaced entry shows up together with its neighbours. A "-" is a separator and counts
        // as an entry.
        std::vector<std::string> entries;
        for (int i = 0; i < menu.menu->Count(); ++i)
            entries.push_back(menu.menu->Item(i)->Caption());
        EXPECT_EQ(entries, menu.entries);
    }
    // No help behind "Aide"; saving and the about box have theirs.
    EXPECT_FALSE(Form1->Aide2->OnClick);
    EXPECT_TRUE(Form1->Enregistrersous1->OnClick);
    EXPECT_TRUE(Form1->Apropos1->OnClick);
}

TEST_F(VanmoroAppMainForm, ChoosingFromTheToolkitMenuRunsTheCommand)
{
    Fl_Menu_Bar* bar = Form1->MenuBar();
    ASSERT_NE(bar, nullptr);
    // Picking an item runs its callback as a choice by the user would. The lookup goes by the full
    // "menu/entry" path, so it also depends on the captions.
    bar->picked(bar->find_item("Traitement/Option filtre"));
    EXPECT_EQ(dialogShowings, 1);
    // No answer is queued, so the dialog counts its run and is cancelled without any file being
    // opened.
    bar->picked(bar->find_item("Fichier/Ouvrir"));
    EXPECT_EQ(chooserRuns, 1);
    bar->picked(bar->find_item("Fichier/Quitter"));
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(VanmoroAppMainForm, StartsWithTwoBlankViewsAndNoSignal)
{
    for (const TBitmap* view : Form1->bitmaps) {
        ASSERT_NE(view, nullptr);
        // Blank means that all 65536 pixels are white, not merely the ones a drawing would touch.
        EXPECT_EQ(Snapshot(view), std::vector<TColor>(256 * 256, clWhite));
    }
    EXPECT_TRUE(Form1->leftSignal.isEmpty());
    EXPECT_TRUE(Form1->rightSignal.isEmpty());
    EXPECT_EQ(Form1->leftLut.getLow(), 0.0f);
    EXPECT_EQ(Form1->rightLut.getHigh(), 0.0f);
}

TEST_F(VanmoroAppMainForm, ButtonsWithNothingLoadedChangeAndRedrawNothing)
{
    // A redraw covers the whole view and would wipe out the marked pixel, so a mark that survives
    // shows that the button drew nothing. The marks are set once and have to outlast all three
    // buttons.
    Mark(Form1->bitmaps[0]);
    Mark(Form1->bitmaps[1]);
    for (TButton* button : {Form1->Button1, Form1->Button2, Form1->Button3}) {
        SCOPED_TRACE(button->Caption());
        button->Click();
        EXPECT_TRUE(Form1->leftSignal.isEmpty());
        EXPECT_TRUE(Form1->rightSignal.isEmpty());
        EXPECT_TRUE(Marked(Form1->bitmaps[0]));
        EXPECT_TRUE(Marked(Form1->bitmaps[1]));
    }
}

TEST_F(VanmoroAppMainForm, OuvrirListsScansAndShowsTheImageOnTheLeft)
{
    const std::string scan = StripedScan(256, 256);
    // Only the right view is marked: opening a scan must leave it alone, while the left one is
    // compared pixel by pixel.
    Mark(Form1->bitmaps[1]);
    Open(scan);
    EXPECT_EQ(chooserName, "*.000");
    const Signal1D expected = LoadedSignal(scan);
    EXPECT_TRUE(SameSignal(Form1->leftSignal, expected));
    // The scale must span exactly the heights of this image, from its minimum to its maximum.
    EXPECT_EQ(Form1->leftLut.getLow(), expected.minimum());
    EXPECT_EQ(Form1->leftLut.getHigh(), expected.maximum());
    EXPECT_TRUE(ViewShows(Form1->bitmaps[0], expected));
    EXPECT_TRUE(Marked(Form1->bitmaps[1]));
    EXPECT_TRUE(Form1->rightSignal.isEmpty());

    Open(StripedScan(256, 256, 2));  // the pattern again, not the last name
    EXPECT_EQ(chooserName, "*.000");
    EXPECT_TRUE(ViewShows(Form1->bitmaps[0], LoadedSignal(StripedScan(256, 256, 2))));
}

// The dialog starts in the current folder, then in the folder of the last
// scan opened; a file that is refused or a cancelled dialog changes nothing.
TEST_F(VanmoroAppMainForm, OuvrirStartsInTheFolderOfTheLastScanOpened)
{
    ScratchDir first, second;
    const std::string scan = first.file("scan.000");
    // The shared scans all lie in one folder, so this one is copied to a folder of its own to make
    // the starting folder recognisable.
    writeBytes(scan, readBytes(StripedScan(64, 64)));
    OpenCancelled();
    EXPECT_EQ(chooserFolder, "");
    Open(scan);
    // This file does not exist, so its folder must not be remembered even though the dialog was
    // answered with it.
    Open(second.file("missing.000"));
    // The folder is recorded when the dialog is run, so one more run is needed to see what the
    // previous opening left behind.
    OpenCancelled();
    EXPECT_EQ(chooserFolder, first.path + "/");
}

TEST_F(VanmoroAppMainForm, CancelledOuvrirKeepsTheImageAndRedrawsNothing)
{
    const std::string scan = StripedScan(256, 256);
    Open(scan);
    Mark(Form1->bitmaps[0]);
    OpenCancelled();
    // Two runs prove that the second dialog really was shown; without this, a menu command that
    // did nothing would pass as well.
    EXPECT_EQ(chooserRuns, 2);
    EXPECT_TRUE(SameSignal(Form1->leftSignal, LoadedSignal(scan)));
    EXPECT_TRUE(Marked(Form1->bitmaps[0]));
}

// A file that does not open leaves the signal; the view is drawn from it again.
TEST_F(VanmoroAppMainForm, UnreadableFileRedrawsTheLeftViewFromTheOldSignal)
{
    // With no signal yet, drawing again turns the view all white and removes the mark. That tells
    // a refused file from a cancelled dialog, which leaves the mark in place.
    Mark(Form1->bitmaps[0]);
    Open(MissingScan());
    EXPECT_TRUE(Form1->leftSignal.isEmpty());
    EXPECT_EQ(Snapshot(Form1->bitmaps[0]), std::vector<TColor>(256 * 256, clWhite));

    const std::string scan = StripedScan(256, 256);
    Open(scan);
    // The mark's colour belongs to no scale, so the comparison below fails at that pixel unless
    // the view was really drawn again.
    Mark(Form1->bitmaps[0]);
    Open(MissingScan());
    EXPECT_TRUE(SameSignal(Form1->leftSignal, LoadedSignal(scan)));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[0], LoadedSignal(scan)));
}

// Pixel (x, y) shows line (height - 1) * y / 255, column (width - 1) * x / 255;
// past the image's last line the view shows the colour of 0.0.
TEST_F(VanmoroAppMainForm, ViewSamplesTheImageByTruncation)
{
    // At 256 x 256 each pixel shows its own sample. At 300 x 200, x = 128 shows column 299 * 128 /
    // 255 = 150, and rows from 200 on take the colour of 0.0. The 512 x 128 size does the same
    // from row 128, although the line formula would still give a valid line there.
    const struct {
        int width, height;
    } sizes[] = {{256, 256}, {512, 512}, {512, 128}, {300, 200}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::string scan = StripedScan(size.width, size.height);
        Open(scan);
        const Signal1D expected = LoadedSignal(scan);
        // The view is checked against the size that was loaded, so a width misread in the same way
        // on both sides would go unnoticed without this.
        ASSERT_EQ(expected.getWidth(), static_cast<unsigned>(size.width));
        EXPECT_TRUE(ViewShows(Form1->bitmaps[0], expected));
    }
}

// The 512 x 512 view reaches the image's last line and sample.
TEST_F(VanmoroAppMainForm, LargeImageViewEndsOnTheLastSample)
{
    const std::string scan = StripedScan(512, 512);
    Open(scan);
    const Signal1D image = LoadedSignal(scan);
    Lut16 scale;
    scale.setRange(image.minimum(), image.maximum());
    EXPECT_EQ(Form1->bitmaps[0]->Canvas->Pixel(255, 255), scale.lookup(image.getSample(512 * 512 - 1).re));
    EXPECT_EQ(Form1->bitmaps[0]->Canvas->Pixel(255, 0), scale.lookup(image.getSample(511).re));
    EXPECT_EQ(Form1->bitmaps[0]->Canvas->Pixel(1, 1), scale.lookup(image.getSample(512 * 2 + 2).re));
}

TEST_F(VanmoroAppMainForm, CopyRightShowsTheSameImageInBothViews)
{
    const std::string scan = StripedScan(256, 256);
    Open(scan);
    Form1->Button2->Click();
    EXPECT_TRUE(SameSignal(Form1->rightSignal, LoadedSignal(scan)));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[1], LoadedSignal(scan)));
    // Equal pixels also mean equal scales, so the right view must have received the range of the
    // image along with its samples.
    EXPECT_EQ(Snapshot(Form1->bitmaps[0]), Snapshot(Form1->bitmaps[1]));
}

// "<<" from an empty right signal empties the left one and redraws nothing;
// the commands then have nothing to work on.
TEST_F(VanmoroAppMainForm, CopyLeftFromAnEmptyRightEmptiesTheLeftSignalOnly)
{
    Open(StripedScan(256, 256));
    const std::vector<TColor> before = Snapshot(Form1->bitmaps[0]);
    Form1->Button1->Click();
    EXPECT_TRUE(Form1->leftSignal.isEmpty());
    EXPECT_FALSE(Form1->leftSignal.isLoaded());
    EXPECT_EQ(Snapshot(Form1->bitmaps[0]), before);
    // The left view still shows a picture, but the command works from the signal, which is now
    // empty, so nothing may arrive on the right.
    Form1->TFR1->Click();
    EXPECT_TRUE(Form1->rightSignal.isEmpty());
}

// "<<" after "TFR": the spectrum on the left in its own colours; the right
// view is drawn again with the scale it had.
TEST_F(VanmoroAppMainForm, CopyLeftMovesTheResultToTheLeftView)
{
    Open(StripedScan(256, 256));
    Form1->TFR1->Click();
    // Taken before the copy so that a change to the right scale can be noticed at the end. The
    // mark that follows makes sure the right view is really redrawn and not just left correct.
    const float rightLow = Form1->rightLut.getLow();
    Mark(Form1->bitmaps[1]);
    Form1->Button1->Click();
    EXPECT_TRUE(SameSignal(Form1->leftSignal, Form1->rightSignal));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[0], Form1->rightSignal));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[1], Form1->rightSignal));
    EXPECT_EQ(Form1->rightLut.getLow(), rightLow);
}

TEST_F(VanmoroAppMainForm, SwapWithOnlyTheLeftImageRedrawsOnlyTheRightView)
{
    const std::string scan = StripedScan(256, 256);
    Open(scan);
    // The left signal becomes empty in the swap, and an empty signal is not drawn, so the view is
    // compared with this earlier picture and not with a blank one.
    const std::vector<TColor> leftBefore = Snapshot(Form1->bitmaps[0]);
    Form1->Button3->Click();
    EXPECT_TRUE(Form1->leftSignal.isEmpty());
    EXPECT_TRUE(SameSignal(Form1->rightSignal, LoadedSignal(scan)));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[1], LoadedSignal(scan)));
    EXPECT_EQ(Snapshot(Form1->bitmaps[0]), leftBefore);  // the old picture stays
}

TEST_F(VanmoroAppMainForm, SwapExchangesTwoImages)
{
    // The two scans differ in seed and in size, so a swap that exchanged samples but not
    // dimensions would be caught.
    const std::string first = StripedScan(256, 256, 1), second = StripedScan(512, 512, 3);
    Open(first);
    // Opening only ever fills the left side, so the first scan is copied to the right before the
    // second one replaces it on the left.
    Form1->Button2->Click();
    Open(second);
    Form1->Button3->Click();
    EXPECT_TRUE(SameSignal(Form1->leftSignal, LoadedSignal(first)));
    EXPECT_TRUE(SameSignal(Form1->rightSignal, LoadedSignal(second)));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[0], LoadedSignal(first)));
    EXPECT_TRUE(ViewShows(Form1->bitmaps[1], LoadedSignal(second)));
    // The scale has to travel with its signal, otherwise the right view would colour the second
    // image by the range of the first.
    EXPECT_EQ(Form1->rightLut.getHigh(), LoadedSignal(second).maximum());
}

TEST_F(VanmoroAppMainForm, QuitterEndsTheLoop)
{
    // Another test in the same process may already have quit through the menu, so the flag is
    // first checked to be clear again. Quitting only sets it, and the forms remain usable until
    // TearDown.
    EXPECT_FALSE(Application->Terminated());
    Form1->Quitter1->Click();
    EXPECT_TRUE(Application->Terminated());
}

}  // namespace
