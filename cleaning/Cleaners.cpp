// The cleaner table: each row joins a method to one chain of the libraries.
// Where the chain is a program's (Ostrel's Auto and cuts, Vanmoro's
// treatments), the heights go into it exactly as that program fills its
// signal from a file and come back exactly as it holds the result, so that
// the table gives the program's numbers bit for bit.
#include "cleaning/Cleaners.h"

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "cleaning/Destripe.h"
#include "cleaning/RowReferences.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/Signal1D.h"
#include "vanmoro/signal/Signal1D.h"
#include "vanmoro/signal/Treatments.h"

namespace cleaning {

namespace {

// Both library runs return this before they write any height back, so the map still holds its
// original samples when the outcome is OutOfMemory.
Report outOfMemory()
{
    Report report;
    report.outcome = Report::Outcome::OutOfMemory;
    report.reason = "not enough memory for the method's working copies";
    return report;
}

// The reason is taken by value and moved into the report, so the strings built by the callers are
// not copied again. The report carries no numbers.
Report refused(std::string reason)
{
    Report report;
    report.outcome = Report::Outcome::Refused;
    report.reason = std::move(reason);
    return report;
}

// These three differ only in the type the value is converted to before it enters the ReportNumber:
// counts widen to long long, measures become double, yes/no answers stay bool.
ReportNumber whole(const char* name, long long value) { return {name, value}; }
ReportNumber real(const char* name, double value) { return {name, value}; }
ReportNumber flag(const char* name, bool value) { return {name, value}; }

// ---- Ostrel: heights as the real components of complex samples, imaginary components 0,
// as Ostrel's signal of a height image holds them.

// The chain's result, owned by the caller; null when its memory could not be had.
using OstrelChain = ostrel::Signal1D* (*)(const ostrel::Signal1D& source, int width, const Settings& settings,
                                          Report& report);

// Shared by the three Ostrel methods: copies the heights into a signal, lets the chain make a new
// one from it, and copies that back. The map is written only in the last loop, after every check
// has passed, so a failure on the way leaves it unchanged.
Report ostrelRun(HeightMap& map, const Settings& settings, OstrelChain chain)
{
    // The signal counts its samples in unsigned. A map of 65536 x 65536 passes the power-of-two
    // test, yet its 2^32 samples would become 0 in a 32-bit unsigned, so the size is tested before
    // the cast.
    if (map.count() > UINT_MAX)
        return refused("too many samples for Ostrel's signal");
    const unsigned count = static_cast<unsigned>(map.count());
    ostrel::Signal1D source(count);
    // A signal that does not have the count asked for is taken as a failed allocation; filling it
    // to count could write past its end.
    if (source.getCount() != count)
        return outOfMemory();
    for (unsigned k = 0; k < count; ++k)
        source[k].re = map.samples[k];
    Report report;
    // The chain hands over ownership, and the unique_ptr frees the result on each return below.
    // The chain also writes its numbers into report; if the result is then rejected, they are
    // dropped with it and a fresh report goes back.
    const std::unique_ptr<const ostrel::Signal1D> result(chain(source, map.width, settings, report));
    // The null test must come first, as the count is read through the pointer. The counts must
    // match because the loop below reads one result sample for each height.
    if (result == nullptr || result->getCount() != count)
        return outOfMemory();
    for (unsigned k = 0; k < count; ++k)
        map.samples[k] = (*result)[k].re;
    return report;
}

// The lambda captures nothing, which is what lets it convert to the plain function pointer
// OstrelChain; whatever a chain needs must come through its parameters.
Report ostrelAuto(HeightMap& map, const Settings& settings)
{
    return ostrelRun(map, settings, [](const ostrel::Signal1D& source, int width, const Settings& s, Report& report) {
        ostrel::NoiseBand band;
        ostrel::Signal1D* result =
            ostrel::cleanAuto(source, static_cast<unsigned>(width), s.autoTolerancePercent, band);
        // The band is read only after cleanAuto has run, since that call is what sets lo and hi.
        report.numbers = {whole("lo", band.lo), whole("hi", band.hi)};
        return result;
    });
}

// The cut follows from the band width alone, so it can be reported before the chain runs. The row
// width is not used, hence the unnamed parameter.
Report ostrelLowCut(HeightMap& map, const Settings& settings)
{
    return ostrelRun(map, settings, [](const ostrel::Signal1D& source, int, const Settings& s, Report& report) {
        report.numbers = {whole("cut", ostrel::bandSamples(s.bandWidth))};
        return ostrel::cleanAutoLowCut(source, s.bandWidth);
    });
}

Report ostrelHighCut(HeightMap& map, const Settings& settings)
{
    return ostrelRun(map, settings, [](const ostrel::Signal1D& source, int, const Settings& s, Report& report) {
        report.numbers = {whole("cut", ostrel::bandSamples(s.bandWidth))};
        return ostrel::cleanAutoHighCut(source, s.bandWidth);
    });
}

// ---- Vanmoro: heights as single-precision real samples with no imaginary
// part, as its file reader fills its signal; the result's real parts back.

using VanmoroTreatment = bool (*)(const vanmoro::Signal1D&, vanmoro::Signal1D&, vanmoro::FilterOptions);

// The Vanmoro counterpart of ostrelRun, with the same rule that the map is written only once the
// treatment has succeeded. The clipped flag changes nothing in the treatment; it only decides
// whether a threshold is reported.
Report vanmoroRun(HeightMap& map, const Settings& settings, VanmoroTreatment treatment, bool clipped)
{
    if (map.count() > UINT_MAX)
        return refused("too many samples for Vanmoro's signal");
    // Narrowing to float keeps 24 significant bits: whole counts up to 16777216 pass exactly,
    // while 16777217 would become 16777216. The result therefore has single precision even though
    // the map stores doubles.
    const std::vector<float> heights(map.samples.begin(), map.samples.end());
    vanmoro::Signal1D image;
    image.loadHeights(heights.data(), static_cast<unsigned>(map.width), static_cast<unsigned>(map.height));
    // clean has already refused maps without width or height, so an image that is empty after
    // loading is put down to memory.
    if (image.isEmpty())
        return outOfMemory();
    vanmoro::Signal1D result;
    if (!treatment(image, result, settings.filter) || result.getCount() != image.getCount())
        return outOfMemory();
    for (unsigned k = 0; k < result.getCount(); ++k)
        map.samples[k] = result.getSample(k).re;
    Report report;
    // The threshold is worked out from the source image, not from the result, so it does not
    // matter that the map has been overwritten by now.
    if (clipped)
        report.numbers = {real("threshold", vanmoro::clippingThreshold(image, settings.filter))};
    return report;
}

Report vanmoroCorrection(HeightMap& map, const Settings& settings)
{
    return vanmoroRun(map, settings, vanmoro::correction, true);
}

Report vanmoroCorrectionSimple(HeightMap& map, const Settings& settings)
{
    return vanmoroRun(map, settings, vanmoro::correctionSimple, false);
}

// The map ends up holding the noise estimate itself, not a surface with the noise taken out.
Report vanmoroNoise(HeightMap& map, const Settings& settings)
{
    return vanmoroRun(map, settings, vanmoro::bruit, true);
}

Report vanmoroNoiseSimple(HeightMap& map, const Settings& settings)
{
    return vanmoroRun(map, settings, vanmoro::bruitSimple, false);
}

// ---- destripe and the field's row references, on the doubles themselves.

Report fromRemoval(const RemovalReport& removed)
{
    // destripe reports an invalid map before any of its stages runs, so its heights are still as
    // they came.
    if (!removed.valid)
        return refused("the samples do not fill the map's size");
    Report report;
    report.numbers = {
        whole("rows_aligned", removed.rowsAligned),
        whole("row_slopes_fitted", removed.rowSlopesFitted),
        real("row_offset_rms", removed.rowOffsetRms),
    };
    // Matched against the text destripe puts in its report; if the two strings drift apart, these
    // entries vanish without an error.
    if (removed.method == "destripe") {
        report.numbers.insert(report.numbers.end(), {
                                                        flag("row_stage_skipped", removed.rowStageSkipped),
                                                        flag("drift_only", removed.driftOnly),
                                                        whole("drift_degree", removed.driftDegree),
                                                        whole("banding_octaves_kept", removed.bandingOctavesKept),
                                                        flag("row_levels_direct", removed.rowLevelsDirect),
                                                        real("row_offset_share", removed.rowOffsetShare),
                                                        real("row_share_kept", removed.rowShareKept),
                                                        {"hum_frequencies", removed.humFrequencies},
                                                        {"hum_amplitudes", removed.humAmplitudes},
                                                        whole("scars_repaired", removed.scarsRepaired),
                                                        whole("scar_samples", removed.scarSamples),
                                                    });
    }
    // Appended last so that the mask count and the plane close the list for destripe and the row
    // references alike.
    report.numbers.insert(report.numbers.end(), {
                                                    whole("masked_samples", removed.maskedSamples),
                                                    real("plane_a", removed.planeA),
                                                    real("plane_b", removed.planeB),
                                                    real("plane_c", removed.planeC),
                                                });
    return report;
}

Report destripeRun(HeightMap& map, const Settings& settings)
{
    return fromRemoval(destripe(map, settings.destripe));
}

Report medianRows(HeightMap& map, const Settings&)
{
    return fromRemoval(alignRowsByMedian(map));
}

Report medianDifferences(HeightMap& map, const Settings&)
{
    return fromRemoval(alignRowsByMedianOfDifferences(map));
}

Report lineRows(HeightMap& map, const Settings&)
{
    return fromRemoval(fitRowLines(map));
}

// n & (n - 1) clears the lowest set bit, which leaves 0 only when there was just one. 512 x 512 =
// 262144 gives 0 and passes; 384 x 320 = 122880 gives 114688 and fails. The lower bound keeps out
// 0 and 1, which the bit test alone would let through.
bool isPowerOfTwo(long long n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

}  // namespace

// The product is formed in long long, since two int sides such as 65536 x 65536 overflow an int.
// The sign tests come first, so two negative sides cannot pass through their positive product.
bool Cleaner::takes(int width, int height) const
{
    return width > 0 && height > 0 &&
           (needs == SizeNeed::Any || isPowerOfTwo(static_cast<long long>(width) * height));
}

// Once accepted and empty sizes are dealt with, only a PowerOfTwoSamples row can reach the last
// message, so it can name that need outright.
std::string Cleaner::refusal(int width, int height) const
{
    if (takes(width, height))
        return "";
    if (width <= 0 || height <= 0)
        return "an empty image";
    return std::to_string(width) + " x " + std::to_string(height) + " = " +
           std::to_string(static_cast<long long>(width) * height) +
           " samples is not a power of two, which the transform needs";
}

// The table is built on the first call and lives until the program ends, so the references and
// pointers that cleanerFor and findCleaner give out stay valid.
const std::vector<Cleaner>& cleaners()
{
    using M = Method;
    constexpr SizeNeed POW2 = SizeNeed::PowerOfTwoSamples;
    // Each row fills Cleaner's members in their declared order. A new Method needs a row here:
    // without one, cleanerFor falls through to the first row and Auto would run in its place.
    static const std::vector<Cleaner> table{
        {M::Auto, "auto", POW2, "Ostrel's \"Auto\": the noise band detected with the tolerance, cut, transformed back",
         ostrelAuto},
        {M::LowCut, "low-cut", POW2, "Ostrel's \"Auto :\" LO Cut with the band width", ostrelLowCut},
        {M::HighCut, "high-cut", POW2, "Ostrel's \"Auto :\" HI Cut with the band width", ostrelHighCut},
        {M::Correction, "correction", POW2,
         "Vanmoro's \"Correction\": the image less the noise estimate of its clipped copy", vanmoroCorrection},
        {M::CorrectionSimple, "correction-simple", POW2,
         "Vanmoro's \"Correction simple\": transform, spectrum filter, transform back", vanmoroCorrectionSimple},
        {M::Noise, "noise", POW2, "Vanmoro's \"Bruit\": the noise estimate of the clipped image", vanmoroNoise},
        {M::NoiseSimple, "noise-simple", POW2, "Vanmoro's \"Bruit simple\": the noise estimate of the image",
         vanmoroNoiseSimple},
        {M::Destripe, "destripe", SizeNeed::Any,
         "hum, scars, row offsets, tilts and slow drift (tall features left out), then a best-fit plane",
         destripeRun},
        {M::MedianRows, "median-rows", SizeNeed::Any, "every row shifted so that its median is zero, then a plane",
         medianRows},
        {M::MedianDifferences, "median-differences", SizeNeed::Any,
         "every row shifted by the median of its differences to the row before, then a plane", medianDifferences},
        {M::LineRows, "line-rows", SizeNeed::Any,
         "a straight line fitted to every row (tall features left out) and subtracted, then a plane", lineRows},
    };
    return table;
}

const Cleaner& cleanerFor(Method method)
{
    for (const Cleaner& cleaner : cleaners())
        if (cleaner.method == method)
            return cleaner;
    return cleaners().front();  // every method has its row: not reached
}

// The comparison is of the text, exact and case-sensitive: "low-cut" is found, "Low-Cut" gives
// null. The pointer leads into the table and is not the caller's to free.
const Cleaner* findCleaner(const std::string& name)
{
    for (const Cleaner& cleaner : cleaners())
        if (name == cleaner.name)
            return &cleaner;
    return nullptr;
}

const char* methodName(Method method)
{
    return cleanerFor(method).name;
}

// Each check here comes before the run and only reads the map, so a refusal leaves the heights
// alone. The run can still return Refused or OutOfMemory itself, so callers must look at the
// outcome.
Report clean(HeightMap& map, const Settings& settings)
{
    const Cleaner& cleaner = cleanerFor(settings.method);
    if (!map.valid())
        return refused("the samples do not fill the map's size");
    // Every method sums over whole rows or the whole map (a transform, a
    // plane, a median's neighbours): one height that is no number would make
    // every cleaned height one. Scan files hold whole counts; an array from
    // elsewhere may not.
    std::size_t unusable = 0;
    // Each test adds 0 or 1, and the loop goes through all samples instead of stopping at the
    // first bad one, because the message gives their number.
    for (double v : map.samples)
        unusable += !std::isfinite(v);
    if (unusable > 0)
        return refused(std::to_string(unusable) + (unusable == 1 ? " height is" : " heights are") +
                       " not a finite number (NaN or infinity); replace or mask them first");
    // Tested last, so a map with both a bad height and an unsuitable size is refused for the
    // height. The library runs rely on this test when they cast width and height to unsigned.
    if (!cleaner.takes(map.width, map.height))
        return refused(cleaner.refusal(map.width, map.height));
    return cleaner.run(map, settings);
}

}  // namespace cleaning
