/*
 * Three row corrections that share one path: each turns an invalid map away untouched, works out
 * one offset per row and hands the offsets to finish, which subtracts them, removes the plane and
 * completes the report. Two of them take the offsets from medians. The line fit takes them from
 * fitted lines and removes the row slopes itself before finish runs.
 */
#include "cleaning/RowReferences.h"

#include <cmath>

#include "cleaning/PlaneFit.h"
#include "cleaning/RobustStats.h"

namespace cleaning {

namespace {

RemovalReport refused(const char* name)
{
    RemovalReport report;
    report.method = name;
    report.valid = false;
    return report;
}

// Subtracts offsets[i] from row i, then the best-fit plane, and reports both.
void finish(HeightMap& map, const std::vector<double>& offsets, RemovalReport& report)
{
    for (int i = 0; i < map.height; ++i) {
        double* z = map.row(i);
        for (int j = 0; j < map.width; ++j)
            z[j] -= offsets[i];
    }
    double sum = 0, sumSquares = 0;
    for (double o : offsets)
        sum += o;
    // The spread is taken about the mean, so equal offsets report 0: they only move the whole map.
    const double mean = offsets.empty() ? 0.0 : sum / offsets.size();
    for (double o : offsets)
        sumSquares += (o - mean) * (o - mean);
    report.rowOffsetRms = offsets.empty() ? 0.0 : std::sqrt(sumSquares / offsets.size());
    const Plane plane = removePlane(map);
    report.planeA = plane.a;
    report.planeB = plane.b;
    report.planeC = plane.c;
}

// Least-squares line a + b * (j - centre) through the row's samples whose
// mask entry is zero (all when mask is null); false when fewer than two.
bool fitLine(const double* z, const unsigned char* mask, int width, double* a, double* b)
{
    const double centre = 0.5 * (width - 1);
    double n = 0, sx = 0, sxx = 0, sz = 0, sxz = 0;
    for (int j = 0; j < width; ++j) {
        if (mask && mask[j])
            continue;
        const double x = j - centre;
        n += 1;
        sx += x;
        sxx += x * x;
        sz += z[j];
        sxz += x * z[j];
    }
    if (n < 2)
        return false;
    // Masked samples can make sx non-zero, so it stays in the formulas: width 4 with the last
    // sample masked gives n = 3, sx = -1.5, sxx = 2.75 and det = 6.
    const double det = n * sxx - sx * sx;
    if (det <= 0)
        return false;
    *a = (sz * sxx - sx * sxz) / det;
    *b = (n * sxz - sx * sz) / det;
    return true;
}

}  // namespace

RemovalReport alignRowsByMedian(HeightMap& map)
{
    if (!map.valid())
        return refused("median-rows");
    RemovalReport report;
    report.method = "median-rows";
    std::vector<double> offsets(map.height), scratch;
    for (int i = 0; i < map.height; ++i) {
        const double* z = map.row(i);
        scratch.assign(z, z + map.width);
        offsets[i] = medianInPlace(scratch);
    }
    report.rowsAligned = map.height;
    finish(map, offsets, report);
    return report;
}

RemovalReport alignRowsByMedianOfDifferences(HeightMap& map)
{
    if (!map.valid())
        return refused("median-differences");
    RemovalReport report;
    report.method = "median-differences";
    std::vector<double> offsets(map.height, 0.0), scratch(map.width);
    for (int i = 1; i < map.height; ++i) {
        const double* above = map.row(i - 1);  // still as scanned: the offsets are applied below
        const double* z = map.row(i);
        for (int j = 0; j < map.width; ++j)
            scratch[j] = z[j] - above[j];
        // Medians of 2 and -1 for the second and third rows give offsets 0, 2, 1: each row carries
        // the shifts of those above it.
        offsets[i] = offsets[i - 1] + medianInPlace(scratch);
    }
    // The first row is the reference and keeps offset 0.
    report.rowsAligned = map.height - 1;
    finish(map, offsets, report);
    return report;
}

RemovalReport fitRowLines(HeightMap& map)
{
    if (!map.valid())
        return refused("line-rows");
    RemovalReport report;
    report.method = "line-rows";
    const int width = map.width;
    // First pass: plain lines, to see the tall features.
    HeightMap flat = map;
    for (int i = 0; i < map.height; ++i) {
        double a = 0, b = 0;
        double* z = flat.row(i);
        if (!fitLine(z, nullptr, width, &a, &b))
            continue;
        for (int j = 0; j < width; ++j)
            z[j] -= a + b * (j - 0.5 * (width - 1));
    }
    // Measured on a copy, because medianInPlace reorders its input and flat must keep its order
    // for mask[n] to match sample n of the map.
    std::vector<double> scratch = flat.samples;
    const double centre = medianInPlace(scratch);
    scratch = flat.samples;
    const double sigma = robustSigmaInPlace(scratch);
    std::vector<unsigned char> mask(map.count(), 0);
    // Only the high side is masked, so pits still pull on the second fit. A sigma of 0 masks
    // everything above the centre.
    for (std::size_t n = 0; n < mask.size(); ++n)
        if (flat.samples[n] > centre + 3.0 * sigma) {
            mask[n] = 1;
            ++report.maskedSamples;
        }
    // Second pass: lines through the rest.
    std::vector<double> offsets(map.height, 0.0);
    for (int i = 0; i < map.height; ++i) {
        double a = 0, b = 0;
        double* z = map.row(i);
        const unsigned char* m = mask.data() + static_cast<std::size_t>(i) * width;
        // A row with fewer than two unmasked samples falls back to all its samples; at width 1
        // that fails too and the row keeps offset 0.
        if (!fitLine(z, m, width, &a, &b) && !fitLine(z, nullptr, width, &a, &b))
            continue;
        // This is the line's level at the row's centre. It is left for finish to subtract, so the
        // loop below removes only the slope; taking the level out here as well would subtract it
        // twice.
        offsets[i] = a;
        for (int j = 0; j < width; ++j)
            z[j] -= b * (j - 0.5 * (width - 1));
        ++report.rowsAligned;
        ++report.rowSlopesFitted;
    }
    finish(map, offsets, report);
    return report;
}

}  // namespace cleaning
