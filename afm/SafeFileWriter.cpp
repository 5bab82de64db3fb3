#include "afm/SafeFileWriter.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace afm {

// The permissions a new file would get: 0666 less the process's umask.
static mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

SafeFileWriter::SafeFileWriter(const char* targetPath) : target(targetPath ? targetPath : "")
{
    if (target.empty())
        return;
    temporary = target + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        error = errno;
        temporary.clear();
        return;
    }
    // Keep the permissions of the file being replaced, or those of a new file.
    struct stat info;
    fchmod(fd, stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : newFileMode());
    stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        error = errno;
        close(fd);
        unlink(temporary.c_str());
        temporary.clear();
    }
}

SafeFileWriter::~SafeFileWriter()
{
    if (stream != nullptr)
        std::fclose(stream);
    if (!temporary.empty())
        unlink(temporary.c_str());
}

void SafeFileWriter::write(const void* bytes, std::size_t n)
{
    if (stream == nullptr || error != 0)
        return;
    if (n > 0 && std::fwrite(bytes, 1, n, stream) != n)
        error = errno != 0 ? errno : EIO;
}

WriteResult SafeFileWriter::commit()
{
    return commit(nullptr);
}

WriteResult SafeFileWriter::commit(const std::function<std::string(const char* temporaryPath)>& check)
{
    if (target.empty())
        return WriteResult::failureOfErrno(ENOENT);
    if (stream == nullptr)
        return WriteResult::failureOfErrno(error != 0 ? error : EIO);
    // Each step keeps the first failure's errno.
    const auto step = [this](bool done) {
        if (!done && error == 0)
            error = errno != 0 ? errno : EIO;
    };
    step(std::fflush(stream) == 0 && !std::ferror(stream));
    step(fsync(fileno(stream)) == 0);
    step(std::fclose(stream) == 0);
    stream = nullptr;
    if (error == 0 && check) {
        const std::string why = check(temporary.c_str());
        if (!why.empty())
            return WriteResult::failure(why);
    }
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        return WriteResult::failureOfErrno(error);
    temporary.clear();
    return WriteResult();
}

}  // namespace afm
