#include "cleaning/Destripe.h"

#include <algorithm>

#include "cleaning/PlaneFit.h"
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
    const HeightMap source = map;
    if (options.repairScars)
        repairScars(map, options.scars, report);
    if (options.alignRows) {
        const HeightMap unaligned = map;
        alignRows(map, options.rows, report);
        report.rowShareKept = keepBackgroundDown(unaligned, map);
    }
    // Shifting rows moves the plane a little, which moves the profile; a
    // second round takes back what that left.
    for (int round = 0; round < 3; ++round) {
        const int held = keepBandingDown(source, map);
        report.bandingOctavesKept = std::max(report.bandingOctavesKept, held);
        if (held == 0)
            break;
    }
    const Plane plane = removePlane(map);
    report.planeA = plane.a;
    report.planeB = plane.b;
    report.planeC = plane.c;
    return report;
}

}  // namespace cleaning
