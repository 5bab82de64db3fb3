// The "Traitement" menu of the main form. Every command but "Option filtre"
// needs an image in the left view and does nothing at all without one (not
// even open the dialog). The result replaces the right view's signal as a
// whole, starting from a copy of the left one, so a command run twice gives
// the same view; only "Filtrage" works on the left signal itself. The filter
// settings are those of the options dialog at the moment they are read.

#include "vanmoro/signal/AFMHistogram.h"
#include "vanmoro/forms/FilterWin.h"
#include "vanmoro/forms/MainWin.h"

namespace vanmoro {

// "TFR": the spectrum of the left signal; the view shows its real parts.
void TForm1::TFR1Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    rightSignal.copyFrom(leftSignal);
    rightSignal.fft();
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
    rightSignal.fftr();
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// "Filtrage": cuts the left signal's samples by index, as they are, so that
// it acts on a spectrum only when one was moved to the left.
void TForm1::Filtrer1Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    leftSignal.filterSpectrum(Form2->options);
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
    rightSignal.copyFrom(leftSignal);
    rightSignal.fft();
    rightSignal.filterSpectrum(Form2->options);
    rightSignal.fftr();
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// "Bruit simple": keeps only the lowest frequencies, the noise estimate.
void TForm1::Noise2(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    rightSignal.copyFrom(leftSignal);
    rightSignal.fft();
    rightSignal.cutNoiseBand(Form2->options);
    rightSignal.fftr();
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
    ShowClippedNoise(true);
}

// "Bruit": the noise estimate of the clipped image itself, without the dialog.
void TForm1::Noise1Click(TObject*)
{
    if (leftSignal.isEmpty())
        return;
    ShowClippedNoise(false);
}

// "Option filtre": only the dialog; the next command uses what it stored.
void TForm1::Optionfiltre1Click(TObject*)
{
    Form2->ShowModal();
}

// Tall features would dominate the estimate of the stripes: heights above
// the threshold are first flattened row by row to the row's mean below it.
// The noise is then what lies within the low-frequency band of the clipped
// image. The right signal takes the noise's imaginary parts in either case.
void TForm1::ShowClippedNoise(bool subtractFromImage)
{
    AFMHistogram counts;
    AFMHistogram smoothed;
    Signal1D noise;
    noise.copyFrom(leftSignal);
    noise.threshold(ClippingThreshold(noise, counts, smoothed));
    noise.fft();
    noise.cutNoiseBand(Form2->options);
    noise.fftr();
    rightSignal.copyFrom(noise);
    if (subtractFromImage)
        rightSignal.setRealDifference(leftSignal, noise);
    if (rightSignal.isLoaded())
        RefreshRightView();
}

// Absolute: the height set in the dialog. Derived: the highest height at
// which the histogram of the image, taken as running sums from the top and
// differentiated (so smoothed over two neighbouring heights), still holds
// derivedLevel samples.
float TForm1::ClippingThreshold(const Signal1D& image, AFMHistogram& counts, AFMHistogram& smoothed)
{
    const FilterOptions& options = Form2->options;
    if (options.useAbsoluteThreshold)
        return static_cast<float>(options.absoluteThreshold);
    counts.fill(image);
    counts.accumulateFromTop();
    smoothed.differentiate(counts);
    return smoothed.levelReaching(static_cast<float>(options.derivedLevel));
}

}  // namespace vanmoro
