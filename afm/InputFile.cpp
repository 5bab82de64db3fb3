#include "afm/InputFile.h"

#include <sys/stat.h>
#include <utility>

namespace afm {

InputFile InputFile::open(const char* path)
{
    InputFile input;
    // Looked at before opening: opening a FIFO for reading would wait for a writer.
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        input.openStatus = ReadStatus::NotAFile;
        return input;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return input;
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(f);
        input.openStatus = ReadStatus::NotAFile;
        return input;
    }
    input.file = f;
    input.length = static_cast<long long>(info.st_size);
    input.openStatus = ReadStatus::Ok;
    return input;
}

InputFile InputFile::fromBytes(const void* bytes, std::size_t size)
{
    InputFile input;
    // An empty range may come without an address; the stream needs one.
    static const unsigned char none = 0;
    const void* memory = bytes != nullptr ? bytes : &none;
    std::FILE* f = fmemopen(const_cast<void*>(memory), size, "rb");
    if (f == nullptr)
        return input;
    input.file = f;
    input.memory = memory;
    input.length = static_cast<long long>(size);
    input.openStatus = ReadStatus::Ok;
    return input;
}

InputFile::InputFile(InputFile&& other) noexcept
    : file(std::exchange(other.file, nullptr)), memory(std::exchange(other.memory, nullptr)), length(other.length),
      openStatus(other.openStatus)
{
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this != &other) {
        if (file != nullptr)
            std::fclose(file);
        file = std::exchange(other.file, nullptr);
        memory = std::exchange(other.memory, nullptr);
        length = other.length;
        openStatus = other.openStatus;
    }
    return *this;
}

InputFile::~InputFile()
{
    if (file != nullptr)
        std::fclose(file);
}

}  // namespace afm
