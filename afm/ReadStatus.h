#pragma once

namespace afm {

// Why a reader refused a file. Shared by every reader of both programs, so
// that a refusal can be turned into the same sentence wherever it is shown.
enum class ReadStatus {
    Ok,
    CannotOpen,
    NotAFile,
    NoWidth,
    NoHeight,
    BadSize,
    BadOffset,
    TooLarge,
    Truncated,
    UnsupportedSampleSize,
    OutOfMemory,
    ReadError,
    PnmNoSize,
    PnmTooFewSamples,
    PnmNotANumber,
    NoSuchImage,
};

// A short English sentence fragment, e.g. "the file ends before its last line of samples".
const char* readStatusText(ReadStatus status);

}  // namespace afm
