// Whole-file writes: the one temporary beside a file that a write fills before renaming it over the file.
#include "am_file.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace am {

namespace {

// The descriptor still names the temporary: the writer before may have renamed it away, or removed it,
// while this one waited for its lock.
bool stillNamed(int fd, const std::string& temporary)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(temporary.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

int openLocked(const std::string& temporary, mode_t mode, int lock)
{
    for (;;) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == ELOOP && ::unlink(temporary.c_str()) == 0) {
            continue;  // a link there is never followed, nor kept
        }
        if (fd < 0) {
            return -1;
        }
        int locked;
        do {
            locked = ::flock(fd, lock);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            ::close(fd);
            return -1;
        }
        if (stillNamed(fd, temporary)) {
            return fd;
        }
        ::close(fd);
    }
}

}  // namespace

std::string temporaryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".new";
}

int openTemporary(const std::string& path, mode_t mode)
{
    const int fd = openLocked(temporaryOf(path), mode, LOCK_EX);
    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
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
        const int fd = openLocked(temporary, 0600, LOCK_EX | LOCK_NB);
        if (fd >= 0) {
            ::unlink(temporary.c_str());
            ::close(fd);
        }
    }
    ::closedir(entries);
}

}  // namespace am
