/*
 * Runs one scan through the cleaner in doubles and turns the result into saved samples, figures
 * and a preview picture. cleanHeights wraps cleanInMemory, which copies the scan's samples into a
 * height map, has it cleaned in place, then rounds it back to the scan's own sample size. A
 * refusal returns before cleaned is touched.
 */
#include "afmclean/CleanHeights.h"

#include <algorithm>
#include <new>

#include "afmclean/Preview.h"
#include "afmclean/Report.h"
#include "afmclean/SavedHeight.h"
#include "cleaning/Cleaners.h"

namespace afmclean {

namespace {

ScanProblem cleanInMemory(const afm::AfmScan& scan, const cleaning::Settings& settings, CleanedScan& cleaned)
{
    const int width = scan.width();
    const int height = scan.height();
    cleaning::HeightMap map(width, height);
    if (scan.bytesPerPixel() == 4)
        std::copy(scan.wideHeights.data(), scan.wideHeights.data() + map.count(), map.samples.data());
    else
        std::copy(scan.heights.data(), scan.heights.data() + map.count(), map.samples.data());
    const cleaning::Report report = cleaning::clean(map, settings);
    switch (report.outcome) {
    case cleaning::Report::Outcome::Cleaned:
        break;
    case cleaning::Report::Outcome::Refused:
        return {Outcome::Refused, report.reason};
    case cleaning::Report::Outcome::OutOfMemory:
        // Thrown so that a shortage the cleaner reports and one met while allocating here leave by
        // the same catch in cleanHeights.
        throw std::bad_alloc();
    }
    cleaned.numbers = numbersJson(report);
    const Rounding rounding = savedRounding(settings.method);
    if (scan.bytesPerPixel() == 4) {
        // Just one of the two vectors is filled: CleanedScan::count takes an empty wideHeights to
        // mean 2-byte heights.
        cleaned.wideHeights.resize(map.count());
        cleaned.heldAtEnds = static_cast<long long>(
            saveWideHeights(map.samples.data(), map.count(), rounding, cleaned.wideHeights.data()));
    } else {
        cleaned.heights.resize(map.count());
        cleaned.heldAtEnds =
            static_cast<long long>(saveHeights(map.samples.data(), map.count(), rounding, cleaned.heights.data()));
    }
    // The picture as Ostrel's views stretch a signal's real parts.
    cleaned.stretched = stretchedPixels(map.samples.data(), map.count());
    return {};
}

}  // namespace

ScanProblem cleanHeights(const afm::AfmScan& scan, const cleaning::Settings& settings, CleanedScan& cleaned)
{
    try {
        return cleanInMemory(scan, settings, cleaned);
    } catch (const std::bad_alloc&) {
        // Memory may run out after numbers or heights were filled, so cleaned holds a result only
        // when no problem comes back.
        return {Outcome::Failed, afm::refusalReason(afm::ReadStatus::OutOfMemory, scan.layout)};
    }
}

}  // namespace afmclean
