// The "Traitement" menu of the main form. Every command but "Option filtre"
// needs an image in the left view and does nothing at all without one (not
// even open the dialog). The result replaces the right view's signal as a
// whole, starting from a copy of the left one, so a command run twice gives
// the same view; only "Filtrage" works on the left signal itself. The filter
// settings are those of the options dialog at the moment they are read.

#include "vanmoro/signal/Treatments.h"
#include "vanmoro/forms/FilterWin.h"
#include "vanmoro/forms/MainWin.h"
#include "vanmoro/platform/Exception.h"

namespace vanmoro {

// A transform whose working memory cannot be had: the application shows the
// message, as for every exception a command lets through.
static void transformed(bool done)
{
    if (!done)
        throw Exception("M\xE9moire insuffisante pour la transform\xE9"
                        "e : le signal est inchang\xE9.");
}

// "TFR": the spectrum of the left signal; the view shows its real parts.
void TForm1::TFR1Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    rightSignal.copyFrom(leftSignal);
    transformed(rightSignal.fft());
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// "TFR -1": the inverse transform of the left signal; a spectrum on the right
// is first moved to the left with "<<".
void TForm1::TFR11Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    rightSignal.copyFrom(leftSignal);
    transformed(rightSignal.fftr());
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// "Filtrage": cuts the left signal's samples by index, as they are, so that
// it acts on a spectrum only when one was moved to the left.
void TForm1::Filtrer1Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    filtrage(leftSignal, Form2->options);
    if (leftSignal.isLoaded())
        RefreshLeftView();
}

// "Correction simple": transform, filter the spectrum, transform back. The
// dialog is asked first; the views are drawn again at once since the window
// repaints only once the command is done.
void TForm1::Correctionsimple1Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    Form2->ShowModal();
    PaintViews();
    transformed(correctionSimple(leftSignal, rightSignal, Form2->options));
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// "Bruit simple": keeps only the lowest frequencies, the noise estimate.
void TForm1::Noise2(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    transformed(bruitSimple(leftSignal, rightSignal, Form2->options));
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// "Correction": the image less the noise estimate of its clipped copy.
void TForm1::Corriger1Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    Form2->ShowModal();
    PaintViews();
    transformed(correction(leftSignal, rightSignal, Form2->options));
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// "Bruit": the noise estimate of the clipped image itself, without the dialog.
void TForm1::Noise1Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    transformed(bruit(leftSignal, rightSignal, Form2->options));
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// "Option filtre": only the dialog; the next command uses what it stored.
void TForm1::Optionfiltre1Click(TObject*)
{
    Form2->ShowModal();
}

}  // namespace vanmoro
