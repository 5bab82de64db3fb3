// The image views: what they draw, where, and at what size.
#include <algorithm>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "GuiTestSupport.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/ImageGray.h"
#include "ostrel/signal/Signal1D.h"
#include "ostrel/app/Sigwidget.h"
#include "ostrel/app/gui.h"

using namespace ostrel;

namespace {

// When the whole window is drawn, the labels of the button groups, drawn
// after the views, stand a pixel or so over the left view's right edge
// ("Manual :" is wider than its group). Those pixels are left out.
class Views : public OstrelWindow {
protected:
    std::vector<int> outsideLabels(const Sigwidget* view, std::vector<int> greys)
    {
        for (const char* label : {"Auto :", "Manual :"}) {
            const Fl_Widget* group = button(label, label[0] == 'A' ? "Auto" : "FFT")->parent();
            int lw = 0, lh = 0;
            group->measure_label(lw, lh);
            const int left = group->x() + (group->w() - lw) / 2 - 2, right = left + lw + 4;
            const int top = group->y() - lh - 2, bottom = group->y();
            for (int y = std::max(top, view->y()); y < std::min(bottom, view->y() + view->h()); ++y)
                for (int x = std::max(left, view->x()); x < std::min(right, view->x() + view->w()); ++x)
                    greys[static_cast<std::size_t>(y - view->y()) * view->w() + (x - view->x())] = -2;
        }
        return greys;
    }
    std::vector<int> shownOutsideLabels(const Sigwidget* view) { return outsideLabels(view, viewGreys(*app, view)); }
};

// The stretched picture of a scan, as a view made from it first shows it.
ImageGray* stretchedScan(const std::string& path)
{
    ImageAFM scan(path.c_str());
    Signal1D signal(scan);
    return signal.getImageStretched(scan.getWidth(), scan.getHeight());
}

TEST_F(Views, ViewWithoutPictureDrawsNothing)
{
    app->srcView->show();
    const std::vector<int> before = viewGreys(*app, app->srcView);
    TraceCapture out;
    app->srcView->redraw();
    settle();
    EXPECT_EQ(out.text(), "Imgwidget::draw() \n");
    EXPECT_EQ(viewGreys(*app, app->srcView), before);
}

// A scan as large as the view is drawn pixel for pixel; others are resampled
// the way the picture's own resampling does it.
struct ScanSize {
    int width, height;
};

class ViewsOfScans : public OstrelWindow, public ::testing::WithParamInterface<ScanSize> {};

TEST_P(ViewsOfScans, LeftViewShowsTheStretchedHeights)
{
    const ScanSize size = GetParam();
    const std::string path = writeScan(scratch, "scan.000", size.width, size.height);
    loadAfm(path);
    settle();
    EXPECT_TRUE(app->srcView->visible());
    EXPECT_EQ(viewGreys(*app, app->srcView), shownAs(stretchedScan(path), 256, 256));
    ASSERT_NE(app->srcView->picture(), nullptr);
    EXPECT_EQ(app->srcView->picture()->getWidth(), 256);
    EXPECT_EQ(app->srcView->picture()->getHeight(), 256);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewsOfScans,
                         ::testing::Values(ScanSize{256, 256}, ScanSize{512, 512}, ScanSize{128, 64}, ScanSize{100, 100}),
                         [](const ::testing::TestParamInfo<ScanSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(Views, PictureOfTheViewSizeIsDrawnInsideTheViewOnly)
{
    loadAfm(writeScan(scratch, "scan.000", 256, 256));
    settle();
    // The one-pixel frame around the left view is the views group's blue.
    const std::vector<int> above = screenGreys(*app, 11, 132, 256, 1);
    const std::vector<int> left = screenGreys(*app, 10, 133, 1, 256);
    EXPECT_EQ(above, std::vector<int>(256, -1));
    EXPECT_EQ(left, std::vector<int>(256, -1));
}

TEST_F(Views, RedrawAtTheSameSizeDoesNotResample)
{
    const std::string path = writeScan(scratch, "scan.000", 512, 512);
    loadAfm(path);
    settle();
    const ImageGray* drawn = app->srcView->picture();
    const unsigned char* firstRow = drawn->getRow(0);
    app->srcView->redraw();
    settle();
    EXPECT_EQ(app->srcView->picture(), drawn);
    EXPECT_EQ(app->srcView->picture()->getRow(0), firstRow);
}

// Each size change resamples the picture the view holds: after growing and
// shrinking back, a view shows the resampling of its enlarged picture.
TEST_F(Views, ResizedWindowRedrawsTheViewsAtTheirNewSize)
{
    const std::string path = writeScan(scratch, "scan.000", 256, 256);
    loadAfm(path);
    press("Auto :", "Auto");
    settle();
    ImageGray* left = stretchedScan(path);
    ImageGray* right = app->dstView->getSignal()->getImageStretched(256, 256);
    Sigwidget* src = app->srcView;
    Sigwidget* dst = app->dstView;

    // Taller: both views grow in height only.
    app->window->size(600, 700);
    settle();
    ASSERT_GT(src->h(), 256);
    ASSERT_EQ(dst->h(), src->h());
    left->rescale(src->w(), src->h());
    right->rescale(dst->w(), dst->h());
    EXPECT_EQ(shownOutsideLabels(src), outsideLabels(src, pictureGreys(*left)));
    EXPECT_EQ(viewGreys(*app, dst), pictureGreys(*right));

    // Wider too: only the right view, the views group's resizable one, widens.
    // (The left view keeps its width; the button groups' labels then reach over its edge.)
    app->window->size(900, 700);
    settle();
    ASSERT_GT(dst->w(), 256);
    EXPECT_EQ(src->w(), 256);
    right->rescale(dst->w(), dst->h());
    EXPECT_EQ(viewGreys(*app, dst), pictureGreys(*right));

    app->window->size(600, 400);
    settle();
    ASSERT_EQ(dst->w(), 256);
    ASSERT_EQ(dst->h(), 256);
    EXPECT_EQ(viewGreys(*app, dst), shownAs(right, 256, 256));
    EXPECT_EQ(shownOutsideLabels(src), outsideLabels(src, shownAs(left, 256, 256)));
}

// A view that lost its picture shows what lies under it, the views group's
// blue, at the next redraw of the window, with no redraw asked for.
TEST_F(Views, ClearedPictureIsPaintedOverAtOnce)
{
    loadAfm(writeScan(scratch, "scan.000", 256, 256));
    settle();
    const std::vector<unsigned> blue(256 * 256, 0x00003Fu);
    ASSERT_NE(screenColours(*app, app->srcView), blue);
    app->srcView->clearImage();
    EXPECT_EQ(app->srcView->picture(), nullptr);
    settle();
    EXPECT_EQ(screenColours(*app, app->srcView), blue);
}

// A new load releases the right view's result: the view shows nothing of it.
TEST_F(Views, NewLoadLeavesNothingOfTheOldResult)
{
    loadAfm(writeScan(scratch, "first.000", 256, 256));
    press("Auto :", "Auto");
    settle();
    loadAfm(writeScan(scratch, "second.000", 128, 128, 2));
    settle();
    EXPECT_EQ(screenColours(*app, app->dstView), std::vector<unsigned>(256 * 256, 0x00003Fu));
}

TEST_F(Views, DrawTracesOneLineBeforeAndOneAfter)
{
    loadAfm(writeScan(scratch, "scan.000", 256, 256));
    settle();
    TraceCapture out;
    app->srcView->redraw();
    settle();
    EXPECT_EQ(out.text(), "Imgwidget::draw() \nvoid Imgwidget::draw() : ok \n");
}

TEST_F(Views, ClampedAndStretchedPicturesOfTheRightView)
{
    loadPnm(writePicture(scratch, "picture.pnm", 64, 64));
    press("Manual :", "FFT");
    settle();
    ImageGray* spectrum = app->dstView->getSignal()->getImage(64, 64);
    EXPECT_EQ(viewGreys(*app, app->dstView), shownAs(spectrum, 256, 256));
    press("Manual :", "FFTR");
    settle();
    ImageGray* image = app->dstView->getSignal()->getImageStretched(64, 64);
    EXPECT_EQ(viewGreys(*app, app->dstView), shownAs(image, 256, 256));
}

}  // namespace
