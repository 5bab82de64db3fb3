#include "cleaning/Destripe.h"

#include <algorithm>
#include <optional>

#include "cleaning/PlaneFit.h"
#include "cleaning/RowProfile.h"
#include "cleaning/destripe/BackgroundGuard.h"
#include "cleaning/destripe/BandingGuard.h"
#include "cleaning/destripe/HumRemoval.h"
#include "cleaning/destripe/RowAlignment.h"
#include "cleaning/destripe/ScarRepair.h"

namespace cleaning {

RemovalReport destripe(HeightMap& map, const DestripeOptions& options)
{
    RemovalReport report;
    report.method = "destripe";
    if (!map.valid()) {
        report.valid = false;
        return report;
    }
    // The hum first: its waves bend every column, which would hide the scars.
    if (options.removeHum)
        removeHum(map, options.hum, report);
    // The banding guard holds the result to the row means of the scan as it
    // is here (its rows as they came, the hum out).
    const std::vector<double> sourceRowMeans = levelledRowMeans(map);
    if (options.repairScars)
        repairScars(map, options.scars, report);
    // The row stage gives its correction, and the background guard takes off
    // the share of it that adds no background the scan does not have.
    if (options.alignRows) {
        RowCorrection correction;
        alignRows(map, options.rows, report, &correction);
        report.rowShareKept = keepBackgroundDown(map, correction);
    }
    // Shifting rows moves the plane a little, which moves the profile; more
    // rounds take back what that left. Each takes back a share of it: where
    // the row stage changed an octave's power several times over (scan-02's
    // slowest octave, 3.8 times), three rounds left it 8 % above the source's.
    // The round that holds nothing back has fitted the plane of the map as it
    // is left.
    std::optional<Plane> fitted;
    for (int round = 0; round < BANDING_ROUNDS; ++round) {
        const int held = keepBandingDown(sourceRowMeans, map, &fitted);
        report.bandingOctavesKept = std::max(report.bandingOctavesKept, held);
        if (held == 0)
            break;
    }
    const Plane plane = fitted ? *fitted : fitPlane(map);
    subtractPlane(map, plane);
    report.planeA = plane.a;
    report.planeB = plane.b;
    report.planeC = plane.c;
    return report;
}

}  // namespace cleaning
