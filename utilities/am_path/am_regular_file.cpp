// Files the device keeps, opened only when they are regular files: nothing at their names holds a reader.
#include "am_regular_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace am {

namespace {

// The file open on fd is a regular one; otherwise fd is closed and errno is EINVAL.
int keptIfRegular(int fd)
{
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        return fd;
    }
    ::close(fd);
    errno = EINVAL;
    return -1;
}

// Names that keep coming back under a write are given up on after so many tries.
constexpr int kAttempts = 20;

// The regular file at path for reading, its own name followed or not (a link then fails with ELOOP).
int openRegular(const std::string& path, bool followed)
{
    // Looked at before it is opened, so a device is never opened; what is swapped in between is seen
    // on the descriptor, and a FIFO's open does not wait for a writer.
    struct stat named {};
    if ((followed ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) != 0) {
        return -1;
    }
    if (S_ISLNK(named.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followed ? 0 : O_NOFOLLOW));
    return fd < 0 ? -1 : keptIfRegular(fd);
}

// What fd holds, at most most bytes; false when a read fails or there is more.
bool readAll(int fd, std::size_t most, std::string* content)
{
    content->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            if (content->size() + static_cast<std::size_t>(n) > most) {
                content->clear();
                errno = EFBIG;
                return false;
            }
            content->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

bool readWith(int fd, std::size_t most, std::string* content)
{
    if (fd < 0) {
        return false;
    }
    const bool read = readAll(fd, most, content);
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return read;
}

}  // namespace

int openRegularFile(const std::string& path)
{
    return openRegular(path, true);
}

int openSettingsFile(const std::string& path)
{
    return openRegular(path, false);
}

bool readRegularFile(const std::string& path, std::string* content)
{
    return readWith(openRegularFile(path), content->max_size(), content);
}

bool readSettingsFile(const std::string& path, std::string* content)
{
    return readWith(openSettingsFile(path), kSettingsFileBytes, content);
}

bool readSettingsFileJoined(const std::string& path, std::string* text)
{
    if (!readSettingsFile(path, text)) {
        return false;
    }
    text->erase(std::remove(text->begin(), text->end(), '\n'), text->end());
    return true;
}

bool setRegularFileMode(const std::string& path, mode_t mode)
{
    const int fd = openSettingsFile(path);
    if (fd < 0) {
        return false;
    }
    const bool set = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return set;
}

bool standsAt(const std::string& path)
{
    struct stat named {};
    return ::lstat(path.c_str(), &named) == 0;
}

bool clearForFile(const std::string& path)
{
    // The name itself: a link goes whatever it leads to, and what it leads to is never written.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        return true;
    }
    if (S_ISREG(named.st_mode)) {
        return true;
    }
    if (S_ISDIR(named.st_mode)) {
        return false;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int openRegularFileForWriting(const std::string& path, mode_t mode)
{
    // Made anew as a whole-file write makes its temporary: what stands at the name but a folder goes by
    // its name (a link, symbolic or hard, and what it leads to are never opened).
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0) {
            if (S_ISDIR(named.st_mode)) {
                errno = EISDIR;
                return -1;
            }
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                return -1;
            }
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                              mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool writeNewFile(const std::string& path, const std::string& text, mode_t mode)
{
    const int fd = openRegularFileForWriting(path, mode);
    if (fd < 0) {
        return false;
    }
    FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

bool lockWithin(int fd, std::chrono::steady_clock::time_point end)
{
    constexpr int kLockStepMs = 10;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockStepMs));
    }
}

bool lockWithin(int fd, int waitMs)
{
    return lockWithin(fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
}

}  // namespace am
