// The "Auto :" and "Manual :" buttons: spectrum band cuts of the loaded image.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>

#include "ostrel/app/BusyCursor.h"
#include "ostrel/app/Dialogs.h"
#include "ostrel/app/InfoText.h"
#include "ostrel/signal/Signal1D.h"
#include "ostrel/app/Sigwidget.h"
#include "ostrel/app/gui.h"

namespace ostrel {

void gui::cbAuto(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->autoDetect(); }
void gui::cbAutoLoCut(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->autoCut(false); }
void gui::cbAutoHiCut(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->autoCut(true); }
void gui::cbFFT(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->manualFft(); }
void gui::cbFFTR(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->manualFftr(); }
void gui::cbFilterLo(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->manualCut(false); }
void gui::cbFilterHi(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->manualCut(true); }

// A band width typed into the field, truncated toward zero to whole samples.
// The field takes any number, so one beyond the range of int is held at its
// end (a band that wide covers every signal anyway) instead of overflowing.
static int bandSamples(double typed)
{
    if (std::isnan(typed))
        return 0;
    if (typed >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (typed <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(typed);
}

static void cut(Signal1D* signal, bool high, int width)
{
    if (high)
        signal->cutHigh(width);
    else
        signal->cutLow(width);
}

bool gui::sourceLoaded()
{
    return srcView->picture() != nullptr && srcView->getSignal() != nullptr;
}

// The transform leaves a signal whose count is not a power of two as it is;
// cutting those samples as if they were a spectrum would only damage the image.
bool gui::transformable(const Sigwidget* view)
{
    if (view->getSignal()->log2Count() != 0)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, "The image size must be a power of two:\n%d x %d = %u samples is not one.",
                  view->getImgWidth(), view->getImgHeight(), view->getSignal()->getCount());
    Dialogs::alert(text);
    return false;
}

// What every "Auto :" command checks first; it alerts when the command is refused.
bool gui::autoCommandAllowed()
{
    if (!sourceLoaded()) {
        Dialogs::alert("1/ load a file ");
        return false;
    }
    return transformable(srcView);
}

// A fresh copy of the left view's signal transformed forward, the right view's
// picture released first.
Signal1D* gui::spectrumOfSource()
{
    dstView->clearImage();
    Signal1D* spectrum = new Signal1D(*srcView->getSignal());
    std::printf("... fft  \n");
    spectrum->fft();
    return spectrum;
}

// The end of every "Auto :" command: back to an image, shown stretched on the right.
void gui::showCleaned(Signal1D* spectrum)
{
    std::printf("... fftr\n");
    spectrum->fftr();
    std::printf("... display\n");
    dstView->setSignal(spectrum);
    dstView->showSignalStretched();
}

void gui::autoDetect()
{
    if (!autoCommandAllowed())
        return;
    BusyCursor busy(window);
    Signal1D* spectrum = spectrumOfSource();
    const std::string current = infos->value();
    const float noiseTolerance = static_cast<float>(tolerance->value() / 100);
    // LO: how far the strong low-frequency content reaches, looked for up to
    // the image width; HI is the rest of the spectrum.
    const unsigned lo = spectrum->detectNoiseBand(static_cast<unsigned>(srcView->getImgWidth()), noiseTolerance);
    const unsigned hi = spectrum->getCount() - lo;
    bandWidth->value(hi);
    setInfos(appendDetection(current, lo, hi).c_str());
    std::printf("... filtering \n");
    spectrum->cutLow(static_cast<int>(lo));
    showCleaned(spectrum);
}

void gui::autoCut(bool high)
{
    if (!autoCommandAllowed())
        return;
    BusyCursor busy(window);
    Signal1D* spectrum = spectrumOfSource();
    const double width = bandWidth->value();
    std::printf("... filtering %f \n", width);
    cut(spectrum, high, bandSamples(width));
    showCleaned(spectrum);
}

void gui::manualFft()
{
    if (!sourceLoaded() || dstView->getSignal() == nullptr)
        return Dialogs::alert("... Load a file 1st !");
    manualTransform(false);
}

void gui::manualFftr()
{
    if (dstView->getSignal() == nullptr)
        return Dialogs::alert("1/ load file \n2/ tfr");
    manualTransform(true);
}

// A spectrum is shown clamped; an image back from the inverse, stretched.
void gui::manualTransform(bool inverse)
{
    if (!transformable(dstView))
        return;
    BusyCursor busy(window);
    Signal1D* signal = dstView->getSignal();
    std::printf(inverse ? "... fftR  \n" : "... fft  \n");
    inverse ? signal->fftr() : signal->fft();
    std::printf("... showing \n");
    inverse ? dstView->showSignalStretched() : dstView->showSignal();
    std::printf("... end : callback ftt \n");
}

// Works on whatever the right view holds, spectrum or image alike.
void gui::manualCut(bool high)
{
    if (dstView->getSignal() == nullptr)
        return Dialogs::alert("1/ load a file \n2/ tranform it with 'FFT'");
    BusyCursor busy(window);
    const double width = bandWidth->value();
    std::printf("... filtering %f\n", width);
    cut(dstView->getSignal(), high, bandSamples(width));
    std::printf("... showing \n");
    dstView->showSignal();
    std::printf("cbFilter : ok \n");
}

}  // namespace ostrel
