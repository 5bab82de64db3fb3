// The "Auto :" and "Manual :" buttons: spectrum band cuts of the loaded image.
#include <cstdio>
#include <string>

#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Input.H>

#include "ostrel/app/BusyCursor.h"
#include "ostrel/app/Dialogs.h"
#include "ostrel/app/InfoText.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/app/Sigwidget.h"
#include "ostrel/app/gui.h"
#include "ostrel/images/Trace.h"

namespace ostrel {

void gui::cbAuto(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->autoDetect(); }
void gui::cbAutoLoCut(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->autoCut(false); }
void gui::cbAutoHiCut(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->autoCut(true); }
void gui::cbFFT(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->manualFft(); }
void gui::cbFFTR(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->manualFftr(); }
void gui::cbFilterLo(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->manualCut(false); }
void gui::cbFilterHi(Fl_Widget*, void* Obj) { static_cast<gui*>(Obj)->manualCut(true); }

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

// Told when the memory a transform works in cannot be had.
static void alertNoMemoryToTransform()
{
    Dialogs::alert("There is not enough memory to transform the image:\nits samples are left as they were.");
}

// The end of every "Auto :" command: the cleaned copy shown stretched on the
// right; without one (no memory for it) the right view keeps its signal.
void gui::showCleaned(Signal1D* cleaned)
{
    if (cleaned == nullptr)
        return alertNoMemoryToTransform();
    trace("... display\n");
    dstView->setSignal(cleaned);
    dstView->showSignalStretched();
}

void gui::autoDetect()
{
    if (!autoCommandAllowed())
        return;
    BusyCursor busy(window);
    dstView->clearImage();
    const std::string current = infos->value();
    // LO: how far the strong low-frequency content reaches, looked for up to
    // the image width; HI is the rest of the spectrum.
    NoiseBand band;
    Signal1D* cleaned =
        cleanAuto(*srcView->getSignal(), static_cast<unsigned>(srcView->getImgWidth()), tolerance->value(), band);
    if (cleaned == nullptr)
        return alertNoMemoryToTransform();
    bandWidth->value(band.hi);
    setInfos(appendDetection(current, band.lo, band.hi).c_str());
    showCleaned(cleaned);
}

void gui::autoCut(bool high)
{
    if (!autoCommandAllowed())
        return;
    BusyCursor busy(window);
    dstView->clearImage();
    const Signal1D& source = *srcView->getSignal();
    showCleaned(high ? cleanAutoHighCut(source, bandWidth->value()) : cleanAutoLowCut(source, bandWidth->value()));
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
    if (!(inverse ? manualInverse(*signal) : manualForward(*signal)))
        return alertNoMemoryToTransform();
    trace("... showing \n");
    inverse ? dstView->showSignalStretched() : dstView->showSignal();
    trace("... end : callback ftt \n");
}

// Works on whatever the right view holds, spectrum or image alike.
void gui::manualCut(bool high)
{
    if (dstView->getSignal() == nullptr)
        return Dialogs::alert("1/ load a file \n2/ tranform it with 'FFT'");
    BusyCursor busy(window);
    Signal1D* signal = dstView->getSignal();
    high ? manualHighCut(*signal, bandWidth->value()) : manualLowCut(*signal, bandWidth->value());
    trace("... showing \n");
    dstView->showSignal();
    trace("cbFilter : ok \n");
}

}  // namespace ostrel
