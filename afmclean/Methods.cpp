// The method table: each row joins a command-line flag to one of the cleaning
// chains of the libraries, exactly as the window programs run it (or to the
// destripe cleaning of afmclean's own methods library), and turns
// its result into the heights to save and the picture to show.
#include <algorithm>
#include <memory>

#include "afmclean/Method.h"
#include "afmclean/Preview.h"
#include "afmclean/SavedHeight.h"
#include "afmclean/methods/Destripe.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/Signal1D.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/Treatments.h"

namespace afmclean {

namespace {

// The real parts of result as saved and as shown.
CleanedScan fromSignal(const ostrel::Signal1D& result, const SourceScan& scan)
{
    CleanedScan cleaned;
    cleaned.heights.resize(result.getCount());
    if (result.getCount() > 0)
        savedHeights(&result[0].re, 2, result.getCount(), cleaned.heights.data());
    cleaned.stretched = stretchedPixels(result, scan.image.getWidth(), scan.image.getHeight());
    return cleaned;
}

CleanedScan fromOstrel(const ostrel::Signal1D* result, const SourceScan& scan)
{
    if (result == nullptr)
        throw std::bad_alloc();
    const std::unique_ptr<const ostrel::Signal1D> owned(result);
    return fromSignal(*result, scan);
}

CleanedScan ostrelAuto(const SourceScan& scan, const Settings& settings)
{
    ostrel::NoiseBand band;
    const ostrel::Signal1D* result = ostrel::cleanAuto(scan.signal, static_cast<unsigned>(scan.image.getWidth()),
                                                       settings.autoTolerancePercent, band);
    CleanedScan cleaned = fromOstrel(result, scan);
    cleaned.numbers = {{"lo", band.lo}, {"hi", band.hi}};
    return cleaned;
}

CleanedScan ostrelCut(const SourceScan& scan, const Settings& settings, bool high)
{
    const double width = settings.bandWidth;
    CleanedScan cleaned = fromOstrel(high ? ostrel::cleanAutoHighCut(scan.signal, width)
                                          : ostrel::cleanAutoLowCut(scan.signal, width),
                                     scan);
    cleaned.numbers = {{"cut", ostrel::bandSamples(width)}};
    return cleaned;
}

CleanedScan ostrelLowCut(const SourceScan& scan, const Settings& settings)
{
    return ostrelCut(scan, settings, false);
}

CleanedScan ostrelHighCut(const SourceScan& scan, const Settings& settings)
{
    return ostrelCut(scan, settings, true);
}

// A copy of the scan in Vanmoro's single-precision signal, built the way its
// file reader fills one: every height a real sample with no imaginary part.
vanmoro::Signal1D vanmoroImage(const ostrel::ImageAFM& image)
{
    const unsigned width = static_cast<unsigned>(image.getWidth());
    const unsigned height = static_cast<unsigned>(image.getHeight());
    std::vector<float> heights(static_cast<std::size_t>(width) * height);
    for (unsigned i = 0; i < height; ++i)
        for (unsigned j = 0; j < width; ++j)
            heights[static_cast<std::size_t>(i) * width + j] = image.getRow(static_cast<int>(i))[j];
    vanmoro::Signal1D signal;
    signal.loadHeights(heights.data(), width, height);
    if (signal.isEmpty())
        throw std::bad_alloc();
    return signal;
}

using VanmoroTreatment = bool (*)(const vanmoro::Signal1D&, vanmoro::Signal1D&, vanmoro::FilterOptions);

CleanedScan vanmoroClean(const SourceScan& scan, const Settings& settings, VanmoroTreatment treatment,
                         bool clipped)
{
    const vanmoro::Signal1D image = vanmoroImage(scan.image);
    vanmoro::Signal1D result;
    if (!treatment(image, result, settings.filter) || result.getCount() != image.getCount())
        throw std::bad_alloc();
    CleanedScan cleaned;
    ostrel::Signal1D shown(result.getCount());
    cleaned.heights.resize(result.getCount());
    for (unsigned k = 0; k < result.getCount(); ++k) {
        const float value = result.getSample(k).re;
        cleaned.heights[k] = savedHeight(value);
        shown[k].re = value;
    }
    cleaned.stretched = stretchedPixels(shown, scan.image.getWidth(), scan.image.getHeight());
    if (clipped)
        cleaned.numbers = {{"threshold", vanmoro::clippingThreshold(image, settings.filter)}};
    return cleaned;
}

CleanedScan vanmoroCorrection(const SourceScan& scan, const Settings& settings)
{
    return vanmoroClean(scan, settings, vanmoro::correction, true);
}

CleanedScan vanmoroCorrectionSimple(const SourceScan& scan, const Settings& settings)
{
    return vanmoroClean(scan, settings, vanmoro::correctionSimple, false);
}

CleanedScan vanmoroNoise(const SourceScan& scan, const Settings& settings)
{
    return vanmoroClean(scan, settings, vanmoro::bruit, true);
}

CleanedScan vanmoroNoiseSimple(const SourceScan& scan, const Settings& settings)
{
    return vanmoroClean(scan, settings, vanmoro::bruitSimple, false);
}

// The destripe cleaning on the scan's heights as doubles, any size.
CleanedScan destripeClean(const SourceScan& scan, const Settings&)
{
    const int width = scan.image.getWidth();
    const int height = scan.image.getHeight();
    HeightMap map(width, height);
    for (int i = 0; i < height; ++i)
        std::copy_n(scan.image.getRow(i), width, map.row(i));
    const CleanReport removed = destripe(map);
    ostrel::Signal1D shown(static_cast<unsigned>(map.count()));
    if (shown.getCount() != map.count())
        throw std::bad_alloc();
    for (unsigned k = 0; k < shown.getCount(); ++k)
        shown[k].re = map.samples[k];
    CleanedScan cleaned = fromSignal(shown, scan);
    cleaned.numbers = {
        {"rows_aligned", removed.rowsAligned},
        {"row_slopes_fitted", removed.rowSlopesFitted},
        {"row_offset_rms", removed.rowOffsetRms},
        {"row_stage_skipped", removed.rowStageSkipped},
        {"drift_only", removed.driftOnly},
        {"drift_degree", removed.driftDegree},
        {"banding_octaves_kept", removed.bandingOctavesKept},
        {"row_levels_direct", removed.rowLevelsDirect},
        {"hum_frequencies", removed.humFrequencies},
        {"hum_amplitudes", removed.humAmplitudes},
        {"scars_repaired", removed.scarsRepaired},
        {"scar_samples", removed.scarSamples},
        {"masked_samples", removed.maskedSamples},
        {"plane_a", removed.planeA},
        {"plane_b", removed.planeB},
        {"plane_c", removed.planeC},
    };
    return cleaned;
}

}  // namespace

const std::vector<Method>& methods()
{
    static const std::vector<Method> table{
        {"auto", MethodArgument::OptionalPercent,
         "Ostrel's \"Auto\" (the default): noise band detected with the tolerance in percent (12), cut, "
         "transformed back; --auto=TOL sets it",
         false, ostrelAuto},
        {"low-cut", MethodArgument::BandWidth, "Ostrel's \"Auto :\" LO Cut with band width W", false, ostrelLowCut},
        {"high-cut", MethodArgument::BandWidth, "Ostrel's \"Auto :\" HI Cut with band width W", false,
         ostrelHighCut},
        {"correction", MethodArgument::None,
         "Vanmoro's \"Correction\": the image less the noise estimate of its clipped copy", true,
         vanmoroCorrection},
        {"correction-simple", MethodArgument::None,
         "Vanmoro's \"Correction simple\": transform, spectrum filter, transform back", true,
         vanmoroCorrectionSimple},
        {"noise", MethodArgument::None, "Vanmoro's \"Bruit\": the noise estimate of the clipped image", true,
         vanmoroNoise},
        {"noise-simple", MethodArgument::None, "Vanmoro's \"Bruit simple\": the noise estimate of the image", true,
         vanmoroNoiseSimple},
        {"destripe", MethodArgument::None,
         "Destripe, any image size: periodic disturbances in scan time (hum), scars along rows, row offsets, "
         "tilts and slow drift (tall features left out), then a best-fit plane",
         false, destripeClean, true},
    };
    return table;
}

const Method* findMethod(const std::string& name)
{
    for (const Method& method : methods())
        if (name == method.name)
            return &method;
    return nullptr;
}

}  // namespace afmclean
