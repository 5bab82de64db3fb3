#include "afm/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace afm {

InputFile InputFile::open(const char* path)
{
    InputFile input;
    // Opened without waiting, then judged by what was opened: a FIFO or
    // device put in the file's place after a look at its type would
    // otherwise make the open wait for a writer forever.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        input.error = errno;
        return input;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        input.openStatus = ReadStatus::NotAFile;
        return input;
    }
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* f = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        input.error = errno;
        close(fd);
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
      openStatus(other.openStatus), error(other.error)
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
        error = other.error;
    }
    return *this;
}

InputFile::~InputFile()
{
    if (file != nullptr)
        std::fclose(file);
}

}  // namespace afm
