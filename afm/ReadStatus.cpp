/*
 * Maps each reader status to a fixed string literal, which callers may keep as long as the program
 * runs and must not free.
 */
#include "afm/ReadStatus.h"

namespace afm {

const char* readStatusText(ReadStatus status)
{
    // Without a default case, a compiler that checks switches over enums can report an enumerator
    // that has no sentence here.
    switch (status) {
    case ReadStatus::Ok: return "no error";
    case ReadStatus::CannotOpen: return "the file cannot be opened";
    case ReadStatus::NotAFile: return "it is not a regular file";
    // The doubled backslash puts a single one in the text.
    case ReadStatus::NoWidth: return "the header has no \\Valid data len X: line";
    case ReadStatus::NoHeight: return "the header has no \\Valid data len Y: line";
    case ReadStatus::BadSize: return "the image size in the header is not positive";
    case ReadStatus::BadOffset: return "the data offset in the header lies outside the file";
    case ReadStatus::TooLarge: return "the image size in the header is too large";
    case ReadStatus::Truncated: return "the file ends before its last line of samples";
    case ReadStatus::UnsupportedSampleSize: return "its samples are not 2 bytes each (\\Bytes/pixel:)";
    case ReadStatus::OutOfMemory: return "there is not enough memory for the image";
    case ReadStatus::ReadError: return "the file could not be read";
    case ReadStatus::PnmNoSize: return "the picture has no width and height line";
    case ReadStatus::PnmTooFewSamples: return "the picture holds fewer samples than its size states";
    case ReadStatus::PnmNotANumber: return "the picture holds text that is not a sample value";
    case ReadStatus::NoSuchImage: return "it has no image of that name";
    }
    // Reached only by a value cast to ReadStatus that matches no enumerator, so the result is
    // never null.
    return "unknown error";
}

}  // namespace afm
