// Whole-file writes: a temporary beside the file, made anew by the write, filled and renamed over the file.
#include "am_file.h"

#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace am {

namespace {

// Names that keep changing under this writer are given up on after so many looks.
constexpr int kAttempts = 20;
// What a process remembers of the names it found in the way: one entry a temporary, a few temporaries.
constexpr std::size_t kInTheWayKept = 16;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptor still names name: the writer before may have renamed it away, or removed it, while
// this one waited for its lock.
bool stillNamed(int fd, const std::string& name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && sameFile(opened, named);
}

enum class eCLEAR {
    AGAIN,   // removed, or it changed meanwhile: look at the name again
    HELD,    // a temporary whose lock another writer still holds
    STANDS,  // a folder or a mount, which no write removes
    FAILED,  // it cannot be removed
};

// The temporaries' names where a write found what it had to leave alone (a folder, a mount, a lock held
// past the wait), and what it found: each name is waited for and logged once however many writes meet
// it, and however many holders take their turns there (each new file renamed over the name), until a
// write of this process makes its temporary there again.
struct stInTheWay_t {
    std::string temporary;
    eCLEAR way;
};
std::mutex g_inTheWayMutex;
std::deque<stInTheWay_t> g_inTheWay;  // guarded by g_inTheWayMutex; the newest last

bool knownInTheWay(const std::string& temporary)
{
    std::lock_guard<std::mutex> lock(g_inTheWayMutex);
    for (const stInTheWay_t& known : g_inTheWay) {
        if (known.temporary == temporary) {
            return true;
        }
    }
    return false;
}

// True when it was not known yet, or not as what stands there now.
bool rememberInTheWay(const std::string& temporary, eCLEAR way)
{
    std::lock_guard<std::mutex> lock(g_inTheWayMutex);
    for (stInTheWay_t& known : g_inTheWay) {
        if (known.temporary == temporary) {
            const bool fresh = known.way != way;
            known.way = way;
            return fresh;
        }
    }
    if (g_inTheWay.size() >= kInTheWayKept) {
        g_inTheWay.pop_front();
    }
    g_inTheWay.push_back({temporary, way});
    return true;
}

void forgetInTheWay(const std::string& temporary)
{
    std::lock_guard<std::mutex> lock(g_inTheWayMutex);
    for (auto known = g_inTheWay.begin(); known != g_inTheWay.end(); ++known) {
        if (known->temporary == temporary) {
            g_inTheWay.erase(known);
            return;
        }
    }
}

using Deadline = std::chrono::steady_clock::time_point;

// A new regular file at name, locked and still named name; -1 with errno EEXIST when something stands
// there, or another writer (or the start's cleanup) took it as a cut write's before it was locked.
int createLocked(const std::string& name, mode_t mode)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, name)) {
        return fd;
    }
    ::close(fd);
    errno = EEXIST;
    return -1;
}

eCLEAR unlinkName(const std::string& name)
{
    if (::unlink(name.c_str()) == 0 || errno == ENOENT) {
        return eCLEAR::AGAIN;
    }
    return errno == EBUSY ? eCLEAR::STANDS : eCLEAR::FAILED;
}

// Removes what stands at name (named, as lstat saw it) so a new file can be made there: the name only,
// never what it leads to. A regular file only one name leads to may be a writer's temporary under way:
// it goes only once its lock is free, waiting for it until end at most.
eCLEAR clearName(const std::string& name, const struct stat& named, Deadline end)
{
    if (S_ISDIR(named.st_mode)) {
        return eCLEAR::STANDS;
    }
    if (!S_ISREG(named.st_mode) || named.st_nlink != 1) {
        return unlinkName(name);
    }
    // Opened read-only, only to see its lock: nothing is written into a file this write did not make.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ELOOP || errno == ENXIO ? eCLEAR::AGAIN : eCLEAR::FAILED;
    }
    struct stat opened {};
    eCLEAR result = eCLEAR::AGAIN;
    if (::fstat(fd, &opened) != 0 || !sameFile(opened, named)) {
        result = eCLEAR::AGAIN;
    } else if (!lockWithin(fd, end)) {
        result = eCLEAR::HELD;
    } else if (stillNamed(fd, name)) {
        // Under its lock no writer renames or removes it.
        result = unlinkName(name);
    }
    ::close(fd);
    return result;
}

// A temporary of this write alone, for when the shared one is in the way: unique in the process and its pid.
std::string ownTemporaryOf(const std::string& path)
{
    static std::atomic<unsigned> count{0};
    const std::string shared = temporaryOf(path);
    return shared.substr(0, shared.size() - 4) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(count.fetch_add(1)) + ".new";
}

int createOwn(const std::string& path, mode_t mode, std::string& temporary)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporary = ownTemporaryOf(path);
        const int fd = createLocked(temporary, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool writeBytes(int fd, const char* data, std::size_t left)
{
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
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
    const std::string shared = temporaryOf(path);
    // Our own writers hold the lock for a write's few milliseconds: one held longer is a stopped or
    // hung writer's, or no writer's of ours, and this name is not waited for again. One wait for the
    // whole write, whichever holders come and go at the name meanwhile.
    const Deadline end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(knownInTheWay(shared) ? 0 : kTemporaryLockWaitMs);
    eCLEAR way = eCLEAR::AGAIN;
    struct stat named {};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::lstat(shared.c_str(), &named) != 0) {
            if (errno != ENOENT) {
                return -1;
            }
            const int fd = createLocked(shared, mode);
            if (fd >= 0) {
                forgetInTheWay(shared);
                temporary = shared;
                return fd;
            }
            if (errno != EEXIST) {
                return -1;
            }
            continue;
        }
        way = clearName(shared, named, end);
        if (way != eCLEAR::AGAIN) {
            break;
        }
    }
    // The write goes on beside what is in the way, whole all the same.
    const int fd = createOwn(path, mode, temporary);
    if (fd < 0) {
        return -1;
    }
    if ((way == eCLEAR::HELD || way == eCLEAR::STANDS) && rememberInTheWay(shared, way)) {
        if (way == eCLEAR::HELD) {
            LOG_WARN("%s held by another process for %d ms: written through %s", shared.c_str(), kTemporaryLockWaitMs,
                     temporary.c_str());
        } else {
            LOG_WARN("%s cannot be removed: written through %s", shared.c_str(), temporary.c_str());
        }
    }
    return fd;
}

eWHOLE_WRITE writeWhole(const std::string& path, const std::string& text, mode_t mode, int* error,
                        void (*afterStep)())
{
    const auto step = [afterStep] {
        if (afterStep != nullptr) {
            afterStep();
        }
    };
    const auto failed = [error](eWHOLE_WRITE result, int number) {
        if (error != nullptr) {
            *error = number;
        }
        return result;
    };
    std::string temporary;
    const int fd = openTemporary(path, mode, temporary);
    if (fd < 0) {
        return failed(eWHOLE_WRITE::NOT_OPENED, errno);
    }
    step();
    bool written;
    if (afterStep == nullptr) {
        written = writeBytes(fd, text.data(), text.size());
    } else {
        const std::size_t half = text.size() / 2;
        written = writeBytes(fd, text.data(), half);
        step();
        written = written && writeBytes(fd, text.data() + half, text.size() - half);
        step();
    }
    written = written && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    step();
    if (!written) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return failed(eWHOLE_WRITE::FAILED, savedErrno);
    }
    step();
    // The rename comes before the close, under the temporary's lock.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameErrno = errno;
        ::unlink(temporary.c_str());
        ::close(fd);
        return failed(eWHOLE_WRITE::FAILED, renameErrno);
    }
    ::close(fd);
    step();
    // The rename itself reaches the disk only with its folder.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    step();
    return eWHOLE_WRITE::DONE;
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
        // beside it); a folder or a mount stays as it is.
        struct stat named {};
        if (::lstat(temporary.c_str(), &named) == 0) {
            clearName(temporary, named, std::chrono::steady_clock::now());
        }
    }
    ::closedir(entries);
}

}  // namespace am
