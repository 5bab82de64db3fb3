#pragma once

#include "vanmoro/signal/FilterOptions.h"
#include "vanmoro/signal/Signal1D.h"

namespace vanmoro {

// The treatments of the "Traitement" menu, each written once here for the
// forms, the tests, the benchmarks and any batch program. The settings come
// by value; nothing here reads a form. A treatment that puts its result into
// result starts from a copy of image (copyFrom: the sample array of result
// is reused when the counts agree) and leaves image as it was. A treatment
// whose transform cannot have its working memory returns false; the signal
// it was transforming keeps its samples as they were before that transform.

// "Filtrage": the spectrum filters on the signal's samples by index, in place.
void filtrage(Signal1D& signal, FilterOptions options);

// "Correction simple": transform, filter the spectrum, transform back.
bool correctionSimple(const Signal1D& image, Signal1D& result, FilterOptions options);

// "Bruit simple": transform, keep the band below the noise edge, transform back.
bool bruitSimple(const Signal1D& image, Signal1D& result, FilterOptions options);

// "Bruit": the noise estimate of the image after clipping what stands above
// the clipping height; result takes the noise.
bool bruit(const Signal1D& image, Signal1D& result, FilterOptions options);

// "Correction": the image less the noise estimate of "Bruit"; result keeps
// the noise's imaginary parts.
bool correction(const Signal1D& image, Signal1D& result, FilterOptions options);

// The clipping height of "Bruit" and "Correction". Absolute: the height of
// the options. Derived: the highest height at which the histogram of the
// image, taken as running sums from the top and differentiated (so smoothed
// over two neighbouring heights), still holds derivedLevel samples.
float clippingThreshold(const Signal1D& image, FilterOptions options);

}  // namespace vanmoro
