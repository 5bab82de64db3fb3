#pragma once

#include <cstddef>
#include <cstdio>

#include "afm/ReadStatus.h"

namespace afm {

// What every reader of both programs reads from: an open stream at its first
// byte and its size, made by the one opener for files or over a byte range
// in memory. Owns the stream and closes it; moved, never copied.
class InputFile {
public:
    // A regular file opened for reading without text translation; status()
    // tells why there is no stream (NotAFile, CannotOpen, with the system's
    // reason in openError()). A FIFO or device is refused without waiting
    // for a writer: the open does not block, and the type is that of what
    // was opened.
    static InputFile open(const char* path);

    // The bytes [bytes, bytes + size), read in place: they must outlive the input.
    static InputFile fromBytes(const void* bytes, std::size_t size);

    InputFile() = default;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Null when status() is not Ok.
    std::FILE* stream() const { return file; }
    long long size() const { return length; }
    // The bytes of an input made from memory, which can be read without the
    // stream; null for a file.
    const void* bytes() const { return memory; }
    ReadStatus status() const { return openStatus; }
    // The errno of a failed open (EACCES, ENOENT, ...); 0 otherwise.
    int openError() const { return error; }

private:
    std::FILE* file = nullptr;
    const void* memory = nullptr;
    long long length = 0;
    ReadStatus openStatus = ReadStatus::CannotOpen;
    int error = 0;
};

}  // namespace afm
