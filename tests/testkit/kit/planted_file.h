// What another process may leave at a file's name: a FIFO, a folder, the file with its lock held (by a
// stopped writer, by one that keeps writing it, or by holders in turn, each a new file renamed over the
// name), a hard link to a file elsewhere, or a folder with a mount in it.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace am::testkit {

enum class ePLANTED { NOTHING, FIFO, FOLDER, HELD_LOCK, WRITING_LOCK, HOLDERS_IN_TURN, HARD_LINK, BIND_MOUNT };

struct stPlantedCase_t {
    const char* name;
    ePLANTED kind;
};

// Each kind, the control first.
inline std::vector<stPlantedCase_t> plantedCases()
{
    return {{"nothing", ePLANTED::NOTHING},
            {"a FIFO", ePLANTED::FIFO},
            {"a folder with a file in it", ePLANTED::FOLDER},
            {"a lock another process holds", ePLANTED::HELD_LOCK},
            {"a hard link to a file elsewhere", ePLANTED::HARD_LINK},
            {"a folder with a bind mount of another folder in it", ePLANTED::BIND_MOUNT}};
}

// What a write must leave standing at the name: a folder (removing it would remove what is in it) and a
// lock another process holds.
inline bool stays(ePLANTED kind)
{
    return kind == ePLANTED::FOLDER || kind == ePLANTED::HELD_LOCK || kind == ePLANTED::WRITING_LOCK ||
           kind == ePLANTED::HOLDERS_IN_TURN || kind == ePLANTED::BIND_MOUNT;
}

// The names in a folder (host path) starting with prefix, sorted: what writes left beside a file.
inline std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* entries = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(entries)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name.rfind(prefix, 0) == 0) {
                names.push_back(name);
            }
        }
        ::closedir(entries);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Plants the kind at a host path; a held lock is held by a child process (a stopped writer, one that
// adds a byte to the file every 200 ms, or one that every 500 ms renames a new file it has locked over
// the name and then lets the one before go) until this ends. What a hard link or a mount leads to lies in outside, a host folder of the sandbox that no write
// of the code under test names (a mount needs the test's own mount namespace, tests/testkit/ns-run).
// Removes nothing at path: what the code under test leaves there is the test's to look at; the mount
// goes at the end.
class PlantedFile {
public:
    PlantedFile(ePLANTED kind, const std::string& path, const std::string& outside) : m_path(path), m_outside(outside)
    {
        switch (kind) {
        case ePLANTED::NOTHING:
            m_planted = true;
            break;
        case ePLANTED::FIFO:
            m_planted = ::mkfifo(path.c_str(), 0600) == 0;
            break;
        case ePLANTED::FOLDER:
            m_planted = ::mkdir(path.c_str(), 0700) == 0 && keep(path + "/left");
            break;
        case ePLANTED::HELD_LOCK:
        case ePLANTED::WRITING_LOCK:
        case ePLANTED::HOLDERS_IN_TURN:
            m_planted = holdLock(path, kind);
            break;
        case ePLANTED::HARD_LINK:
            m_planted = madeOutside() && keep(outside + "/linked") && ::link((outside + "/linked").c_str(), path.c_str()) == 0;
            break;
        case ePLANTED::BIND_MOUNT:
            m_planted = madeOutside() && (::mkdir((outside + "/mounted").c_str(), 0700) == 0 || errno == EEXIST) &&
                        keep(outside + "/mounted/left") && ::mkdir(path.c_str(), 0700) == 0 &&
                        ::mkdir((path + "/mount").c_str(), 0700) == 0 &&
                        (m_mounted = ::mount((outside + "/mounted").c_str(), (path + "/mount").c_str(), nullptr,
                                             MS_BIND, nullptr) == 0);
            break;
        }
        m_kind = kind;
    }
    ~PlantedFile()
    {
        if (m_holder > 0) {
            ::kill(m_holder, SIGKILL);
            ::waitpid(m_holder, nullptr, 0);
        }
        if (m_mounted) {
            ::umount2((m_path + "/mount").c_str(), MNT_DETACH);
        }
    }
    PlantedFile(const PlantedFile&) = delete;
    PlantedFile& operator=(const PlantedFile&) = delete;

    bool planted() const { return m_planted; }

    // What the planted thing holds or leads to is as it was planted: the folder's file, the file the
    // hard link shares, the mounted folder's file.
    bool untouched() const
    {
        switch (m_kind) {
        case ePLANTED::FOLDER:
            return kept(m_path + "/left");
        case ePLANTED::HARD_LINK:
            return kept(m_outside + "/linked");
        case ePLANTED::BIND_MOUNT:
            return kept(m_outside + "/mounted/left");
        default:
            return true;
        }
    }

private:
    static constexpr const char* kKept = "kept by another process\n";

    bool madeOutside() const { return ::mkdir(m_outside.c_str(), 0700) == 0 || errno == EEXIST; }

    static bool keep(const std::string& file)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << kKept;
        return static_cast<bool>(out.flush());
    }

    static bool kept(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text == kKept;
    }

    // A new file locked at path, made beside it and renamed over it (what stood there goes); -1 on failure.
    static int lockedAnew(const std::string& path)
    {
        const std::string beside = path + ".turn";
        const int fd = ::open(beside.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::rename(beside.c_str(), path.c_str()) != 0) {
            return -1;
        }
        return fd;
    }

    bool holdLock(const std::string& path, ePLANTED kind)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            return false;
        }
        m_holder = ::fork();
        if (m_holder == 0) {
            // Only calls safe after a fork of a threaded process: the lock needs no more than read access.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const bool writing = kind == ePLANTED::WRITING_LOCK;
            int fd = kind == ePLANTED::HOLDERS_IN_TURN
                         ? lockedAnew(path)
                         : ::open(path.c_str(), (writing ? O_RDWR : O_RDONLY) | O_CREAT | O_CLOEXEC, 0600);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            const timespec pace{0, 200 * 1000 * 1000};
            const timespec turn{0, 500 * 1000 * 1000};
            for (;;) {
                if (writing) {
                    (void)!::write(fd, "x", 1);
                    ::nanosleep(&pace, nullptr);
                } else if (kind == ePLANTED::HOLDERS_IN_TURN) {
                    ::nanosleep(&turn, nullptr);
                    const int next = lockedAnew(path);
                    if (next >= 0) {
                        ::close(fd);
                        fd = next;
                    }
                } else {
                    ::pause();
                }
            }
        }
        ::close(ready[1]);
        char held = 'n';
        const bool answered = m_holder > 0 && ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
        return answered && held == 'y';
    }

    std::string m_path;
    std::string m_outside;
    ePLANTED m_kind = ePLANTED::NOTHING;
    bool m_planted = false;
    bool m_mounted = false;
    pid_t m_holder = -1;
};

}  // namespace am::testkit
