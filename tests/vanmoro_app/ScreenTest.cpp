// What the forms draw reaches their windows. The windows are read back from
// the screen, so these tests take the display in turn with the others that
// hold its lock, and place their windows where the program's do not go.

#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "AppFixture.h"
#include "ScreenGrab.h"
#include "vanmoro/platform/TCanvas.h"
#include "vanmoro/platform/TMainMenu.h"

using namespace vanmoro;

namespace {

// Shows the form on top, away from where other tests' windows appear, and
// waits until it is drawn.
void ShowAlone(TForm* form)
{
    form->SetPosition(700, 600);
    form->Show();
    form->Window()->wait_for_expose();
    Fl::check();
}

// Outside of painting, a canvas draws on the shown window at once.
TEST(VanmoroAppScreen, FormCanvasDrawsOnTheWindowAtOnce)
{
    TForm* form = new TForm(nullptr);
    form->SetClientSize(120, 80);
    form->SetMenu(new TMainMenu(form));
    TBitmap picture;
    picture.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.Canvas->SetPixel(x, y, RGBToColor(x * 16, y * 16, 128));
    form->Canvas->Draw(3, 3, &picture);  // not shown: nothing, no failure
    ShowAlone(form);
    form->Canvas->Draw(10, 20, &picture);
    const std::vector<unsigned char> shown = ScreenPixels(form->Window(), 10, 20 + TForm::kMenuHeight, 16, 16);
    EXPECT_TRUE(shown == std::vector<unsigned char>(picture.Rgb(), picture.Rgb() + 16 * 16 * 3));
    form->Free();
}

using VanmoroAppScreenForms = VanmoroForms;

// The left view after "Ouvrir" and the right one after a repaint of the window.
TEST_F(VanmoroAppScreenForms, ViewsReachTheWindowBelowTheMenu)
{
    ShowAlone(Form1);
    Open(StripedScan(256, 256));
    Form1->TFR1->Click();
    const int top = Form1->kViewY + TForm::kMenuHeight;
    std::vector<unsigned char> left = ScreenPixels(Form1->Window(), Form1->kLeftViewX, top, 256, 256);
    const unsigned char* drawn = Form1->bitmaps[0]->Rgb();
    EXPECT_TRUE(left == std::vector<unsigned char>(drawn, drawn + 256 * 256 * 3));

    Form1->Window()->redraw();
    Fl::flush();
    std::vector<unsigned char> right = ScreenPixels(Form1->Window(), Form1->kRightViewX, top, 256, 256);
    drawn = Form1->bitmaps[1]->Rgb();
    EXPECT_TRUE(right == std::vector<unsigned char>(drawn, drawn + 256 * 256 * 3));
}

}  // namespace
