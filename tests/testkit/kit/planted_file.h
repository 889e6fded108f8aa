// What another process may leave at a file's name: a FIFO, a folder, or the file with its lock held.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace am::testkit {

enum class ePLANTED { NOTHING, FIFO, FOLDER, HELD_LOCK };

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
            {"a lock another process holds", ePLANTED::HELD_LOCK}};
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

// Plants the kind at a host path; a held lock is held by a child process (a stopped writer) until this
// ends. Removes nothing: what the code under test leaves there is the test's to look at.
class PlantedFile {
public:
    PlantedFile(ePLANTED kind, const std::string& path)
    {
        switch (kind) {
        case ePLANTED::NOTHING:
            m_planted = true;
            break;
        case ePLANTED::FIFO:
            m_planted = ::mkfifo(path.c_str(), 0600) == 0;
            break;
        case ePLANTED::FOLDER:
            m_planted = ::mkdir(path.c_str(), 0700) == 0 && ::close(::creat((path + "/left").c_str(), 0600)) == 0;
            break;
        case ePLANTED::HELD_LOCK:
            m_planted = holdLock(path);
            break;
        }
    }
    ~PlantedFile()
    {
        if (m_holder > 0) {
            ::kill(m_holder, SIGKILL);
            ::waitpid(m_holder, nullptr, 0);
        }
    }
    PlantedFile(const PlantedFile&) = delete;
    PlantedFile& operator=(const PlantedFile&) = delete;

    bool planted() const { return m_planted; }

private:
    bool holdLock(const std::string& path)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            return false;
        }
        m_holder = ::fork();
        if (m_holder == 0) {
            // Only calls safe after a fork of a threaded process: the lock needs no more than read access.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char held = 'n';
        const bool answered = m_holder > 0 && ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
        return answered && held == 'y';
    }

    bool m_planted = false;
    pid_t m_holder = -1;
};

}  // namespace am::testkit
