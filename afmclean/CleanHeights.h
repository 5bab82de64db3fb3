#pragma once

#include "afm/AfmScan.h"
#include "afmclean/CleanedScan.h"
#include "afmclean/ScanReader.h"
#include "cleaning/Settings.h"

namespace afmclean {

// The clean step of a scan: its heights through the cleaner of the table
// that settings.method names, saved as that method's program saves them
// (savedRounding), held at the ends of the image's own sample size (2 or 4
// bytes: cleaned in doubles either way), the picture of the
// result and the cleaner's numbers. A refusal or a shortage of memory comes
// back as a problem with its reason; the scan is then not cleaned.
ScanProblem cleanHeights(const afm::AfmScan& scan, const cleaning::Settings& settings, CleanedScan& cleaned);

}  // namespace afmclean
