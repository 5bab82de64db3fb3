#pragma once

#include <cstddef>
#include <cstdio>

namespace afm {

class HeaderLines;

// Header scanning for AFM files: the header is text, one line per key, and a
// value follows its key on the same line ("\Valid data len X: 512").
//
// Every search goes on from the current position of the file (or of the
// HeaderLines it is given) and stops at the end of the file; a key that is
// never found leaves its value untouched and the file at its end.

// Size of the line buffers of the key searches: 255 characters and the zero.
constexpr std::size_t AFM_LINE_SIZE = 256;

// Reads one line up to and including its line feed, stores it without the
// line feed (a carriage return before it stays) and terminates it with a zero.
// At most capacity - 1 characters are stored; the rest of a longer line is
// read and dropped. Returns the number of characters stored, or -1 when the
// file was already at its end.
int readLine(FILE* f, char* line, std::size_t capacity = AFM_LINE_SIZE);

// Whether line begins with the keyLength characters of key, as strncmp
// compares them; the first two are looked at here, so that most lines of a
// header need no call into the C library.
bool beginsWithKey(const char* line, const char* key, std::size_t keyLength);

// Reads lines until one begins with key, then reads a decimal integer (or a
// float) from the text right after the key. The value keeps what it had when
// that text holds no number. Returns whether the key line was found.
bool readIntAfterKey(FILE* f, const char* key, int* value);
bool readIntAfterKey(HeaderLines& lines, const char* key, int* value);
bool readFloatAfterKey(FILE* f, const char* key, float* value);

// Reads a decimal integer the way "%d" does (white space, optional sign,
// digits) but saturating: a number beyond the range of int reads as INT_MAX or
// INT_MIN, so that a size or offset too large for 32 bits stays too large
// instead of wrapping around to a plausible value. Returns the position after
// the number, or null (and *value untouched) when text holds no number.
const char* scanInt(const char* text, int* value);

// Reads lines until one equals text exactly; returns whether it was found.
bool findLine(FILE* f, const char* text);

}  // namespace afm
