#pragma once

#include <ostream>

namespace afmclean {

// afmclean merge [--json] REPORT...: the records of every part of a run
// (report-K-of-N.json, written by afmclean --shard K/N into one OUTDIR)
// joined into the record of the whole run, report.json and index.html in
// that folder, as one run over all the inputs writes them. argv[0] is
// "merge". Returns the exit status: 0 when every scan of the run was cleaned
// or kept, 1 when some was refused or failed (or the record could not be
// written), 2 for reports that are not all the parts of one run.
int runMerge(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace afmclean
