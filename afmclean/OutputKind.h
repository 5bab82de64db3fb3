#pragma once

namespace afmclean {

// The files a scan gets under OUTDIR.
enum class OutputKind {
    Afm,  // the cleaned scan, NAME
    Png,  // source and result side by side, NAME.png
    Pgm,  // the stretched result, NAME.pgm
};

// "afm", "png", "pgm": the kind's name in the report.
const char* outputKindName(OutputKind kind);

}  // namespace afmclean
