#include "afm/SafeFileWriter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace afm {

namespace {

const char TEMPORARY_PREFIX[] = ".afmtmp-";
constexpr std::size_t RANDOM_LETTERS = 10;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A fresh temporary name in the target's folder: the random letters differ
// between threads and processes.
std::string temporaryName(const std::string& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^ (static_cast<std::uint64_t>(getpid()) << 32));
    std::string name = folderOf(target) + TEMPORARY_PREFIX;
    for (std::size_t k = 0; k < RANDOM_LETTERS; ++k)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

}  // namespace

SafeFileWriter::SafeFileWriter(const char* targetPath) : target(targetPath ? targetPath : "")
{
    if (target.empty())
        return;
    // Made with 0666: the system takes the umask off, as for any new file.
    // The file is ours once its lock is held and its name still leads to it:
    // a run that removes leftovers may have taken a fresh file for one in
    // the moment before its lock, and then removes it.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST)
                break;
            continue;
        }
        // Where the file system has no locks, the file is taken as it is
        // (and no other run can take it for a leftover either).
        lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const bool taken = lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat opened;
        if (!taken && fstat(fd, &opened) == 0 && opened.st_nlink > 0)
            break;
        if (lockFd >= 0)
            close(lockFd);
        lockFd = -1;
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        error = errno != 0 ? errno : EEXIST;
        temporary.clear();
        return;
    }
    // Keep the permissions of the file being replaced.
    struct stat info;
    if (stat(target.c_str(), &info) == 0)
        fchmod(fd, info.st_mode & 07777);
    stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        error = errno;
        close(fd);
        release();
    }
}

SafeFileWriter::~SafeFileWriter()
{
    if (stream != nullptr)
        std::fclose(stream);
    release();
}

// Removes the temporary file if it is still there, then lets its lock go.
void SafeFileWriter::release()
{
    if (!temporary.empty())
        unlink(temporary.c_str());
    temporary.clear();
    if (lockFd >= 0)
        close(lockFd);
    lockFd = -1;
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
    release();
    return WriteResult();
}

bool SafeFileWriter::isTemporaryName(const std::string& name)
{
    const std::size_t prefix = sizeof TEMPORARY_PREFIX - 1;
    return name.size() == prefix + RANDOM_LETTERS && name.compare(0, prefix, TEMPORARY_PREFIX) == 0;
}

bool SafeFileWriter::isStaleTemporary(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (!isTemporaryName(slash == std::string::npos ? path : path.substr(slash + 1)))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    const bool stale = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return stale;
}

}  // namespace afm
