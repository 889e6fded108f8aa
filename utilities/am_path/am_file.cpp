// Whole-file writes: the one temporary beside a file that a write fills before renaming it over the file.
#include "am_file.h"

#include "am_log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace am {

namespace {

constexpr int kLockStepMs = 10;
// A temporary that a name keeps replacing under this writer is given up on after so many opens.
constexpr int kOpenAttempts = 20;

int removeEntry(const char* path, const struct stat* /*status*/, int /*type*/, struct FTW* /*at*/)
{
    return ::remove(path);
}

// Removes what stands at name, a whole folder too (its links are removed, never followed).
bool removeAnything(const std::string& name)
{
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(status.st_mode)) {
        return ::nftw(name.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
    }
    return ::unlink(name.c_str()) == 0 || errno == ENOENT;
}

// Opens the regular file at name for writing, created with mode when missing. Never through a link and
// never waiting for a FIFO's reader: anything but a regular file there (a link, a FIFO, a folder, a
// socket or a device) is removed first, and what appears there between the look and the open is seen
// on the descriptor.
int openRegular(const std::string& name, mode_t mode)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        struct stat named {};
        if (::lstat(name.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !removeAnything(name)) {
            return -1;
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EINTR) {
                continue;
            }
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The descriptor still names the temporary: the writer before may have renamed it away, or removed it,
// while this one waited for its lock.
bool stillNamed(int fd, const std::string& temporary)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(temporary.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

constexpr int kHeld = -2;

// The temporary opened and locked alone, waiting at most waitMs for another writer's lock; kHeld when
// that writer still holds it then.
int openLocked(const std::string& temporary, mode_t mode, int waitMs)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = openRegular(temporary, mode);
        if (fd < 0) {
            return -1;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLockStepMs));
        }
        if (locked != 0) {
            const bool held = errno == EWOULDBLOCK || errno == EINTR;
            ::close(fd);
            return held ? kHeld : -1;
        }
        if (stillNamed(fd, temporary)) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// A temporary of this write alone, for when the shared one is held: unique in the process and its pid.
std::string ownTemporaryOf(const std::string& path)
{
    static std::atomic<unsigned> count{0};
    const std::string shared = temporaryOf(path);
    return shared.substr(0, shared.size() - 4) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(count.fetch_add(1)) + ".new";
}

}  // namespace

std::string temporaryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".new";
}

int openTemporary(const std::string& path, mode_t mode, std::string& temporary)
{
    temporary = temporaryOf(path);
    int fd = openLocked(temporary, mode, kTemporaryLockWaitMs);
    if (fd == kHeld) {
        // Our own writers hold it for a write's few milliseconds: this holder is stopped or hung, or is
        // no writer of ours. The write goes on beside it, whole all the same.
        temporary = ownTemporaryOf(path);
        LOG_WARN("%s held by another process for %d ms: written through %s", temporaryOf(path).c_str(),
                 kTemporaryLockWaitMs, temporary.c_str());
        fd = openLocked(temporary, mode, 0);
    }
    if (fd < 0) {
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeLeftTemporaries(const std::string& folder)
{
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) {
        return;
    }
    const std::string suffix = ".new";
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() <= 1 + suffix.size() || name[0] != '.' ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string temporary = folder + "/" + name;
        // Not waited for: a temporary locked now is a write's under way (or a hung one's, which writes
        // beside it), and what is no regular file goes without being opened.
        const int fd = openLocked(temporary, 0600, 0);
        if (fd >= 0) {
            ::unlink(temporary.c_str());
            ::close(fd);
        }
    }
    ::closedir(entries);
}

}  // namespace am
