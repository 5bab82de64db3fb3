#pragma once

namespace afmclean {

// The files a scan gets under OUTDIR.
enum class OutputKind {
    Afm,  // the cleaned scan, NAME
    Png,  // source and result side by side, NAME.png
    Pgm,  // the stretched result, NAME.pgm
    Gsf,  // the cleaned heights in metres, NAME.gsf (Gwyddion Simple Field)
    Npy,  // the cleaned heights in nanometres, NAME.npy (NumPy)
};

// "afm", "png", "pgm", "gsf", "npy": the kind's name in the report.
const char* outputKindName(OutputKind kind);

}  // namespace afmclean
