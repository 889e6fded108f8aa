// Sysfs GPIO file layer: the device's files and the sandbox's model of the kernel's side.
#include "gpioSysfs.h"

#include "am_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device operations are system calls on the path that am::devicePath gives. The sandbox layer
// builds on them and remembers which device path each descriptor was opened for, because a write
// brings only the descriptor. From that path writeFile decides which answer of the kernel to play:
// make or remove a port's folder, or check and store an attribute's word, then log it. Callers
// therefore open through openFile before writeFile and end with closeFile. Edge waiting uses a
// descriptor pair, which on the device is one file and in the sandbox a value file plus a FIFO.
constexpr const char* kGpioRoot = "/sys/class/gpio/";

// Paths of the sandbox's open files, for the kernel side of their writes.
std::mutex g_openMutex;
std::map<int, std::string> g_openPaths;  // guarded by g_openMutex

// Creates the file or empties an existing one; a short write counts as failure.
bool writeWhole(const std::string& hostPath, const std::string& text)
{
    const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// The word without one trailing line end, as the kernel's attribute parsers take it.
std::string word(const char* text, size_t length)
{
    std::string w(text, length);
    // Only one line end goes: "in\n" becomes "in", while "in\n\n" keeps one and then matches no
    // accepted word.
    if (!w.empty() && w.back() == '\n') {
        w.pop_back();
    }
    return w;
}

// Takes plain decimal digits only, so an empty text, "-1" and "12a" are refused and port stays
// unchanged. "17" is built as 0*10+1 = 1, then 1*10+7 = 17.
bool parsePort(const std::string& text, int* port)
{
    // Nine digits give at most 999999999, which fits a 32-bit int, so the sum below can't
    // overflow.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    *port = value;
    return true;
}

bool oneOf(const std::string& w, std::initializer_list<const char*> words)
{
    for (const char* candidate : words) {
        if (w == candidate) {
            return true;
        }
    }
    return false;
}

}  // namespace

int ClDeviceGpioSysfs::openFile(const std::string& devicePath, int flags)
{
    // O_CLOEXEC keeps the descriptor out of programs the process starts.
    return ::open(am::devicePath(devicePath).c_str(), flags | O_CLOEXEC);
}

ssize_t ClDeviceGpioSysfs::writeFile(int fd, const char* text, size_t length)
{
    return ::write(fd, text, length);
}

ssize_t ClDeviceGpioSysfs::readFile(int fd, char* buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

int ClDeviceGpioSysfs::closeFile(int fd)
{
    return ::close(fd);
}

bool ClDeviceGpioSysfs::exists(const std::string& devicePath)
{
    struct stat st {};
    return ::stat(am::devicePath(devicePath).c_str(), &st) == 0;
}

int ClDeviceGpioSysfs::openEdgeLine(int port, stEDGE_LINE_t* line)
{
    line->valueFd = openFile("/sys/class/gpio/gpio" + std::to_string(port) + "/value", O_RDONLY);
    // The value file itself signals the edge, so both fields hold one descriptor; closeEdgeLine
    // relies on seeing them equal.
    line->pollFd = line->valueFd;
    line->edgeEvent = POLLPRI;
    return line->valueFd < 0 ? -1 : 0;
}

void ClDeviceGpioSysfs::rearmEdgeLine(const stEDGE_LINE_t& line)
{
    char byte = 0;
    (void)::lseek(line.valueFd, 0, SEEK_SET);
    (void)!::read(line.valueFd, &byte, 1);
}

void ClDeviceGpioSysfs::closeEdgeLine(stEDGE_LINE_t* line)
{
    // With a shared descriptor the close is left to the value side. Closing the number twice could
    // hit a file that another thread has opened in between.
    if (line->pollFd >= 0 && line->pollFd != line->valueFd) {
        ::close(line->pollFd);
    }
    if (line->valueFd >= 0) {
        ::close(line->valueFd);
    }
    *line = stEDGE_LINE_t{};
}

// The base class opens the value file and sets pollFd to it; here pollFd is then replaced by the
// port's FIFO, which exists once the port was exported.
int ClSandboxGpioSysfs::openEdgeLine(int port, stEDGE_LINE_t* line)
{
    if (ClDeviceGpioSysfs::openEdgeLine(port, line) < 0) {
        return -1;
    }
    const std::string signal = "/sys/class/gpio/gpio" + std::to_string(port) + "/" + kEdgeSignal;
    // Read and write, so the FIFO never reports a hang-up between two writers.
    line->pollFd = ::open(am::devicePath(signal).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    line->edgeEvent = POLLIN;
    if (line->pollFd < 0) {
        // pollFd is negative here, so this closes just the value file and resets the line.
        closeEdgeLine(line);
        return -1;
    }
    return 0;
}

void ClSandboxGpioSysfs::rearmEdgeLine(const stEDGE_LINE_t& line)
{
    ClDeviceGpioSysfs::rearmEdgeLine(line);
    char bytes[64];
    // Empties the FIFO, so several edges signalled before this call end in one wake-up. The loop
    // ends because the FIFO was opened with O_NONBLOCK: an empty one makes read return -1 instead
    // of waiting.
    while (::read(line.pollFd, bytes, sizeof(bytes)) > 0) {
    }
}

int ClSandboxGpioSysfs::openFile(const std::string& devicePath, int flags)
{
    const int fd = ClDeviceGpioSysfs::openFile(devicePath, flags);
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(g_openMutex);
        g_openPaths[fd] = devicePath;
    }
    return fd;
}

int ClSandboxGpioSysfs::closeFile(int fd)
{
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        // The entry goes before the descriptor is closed. After the close another thread's open
        // may get the same number, and a late erase would drop that thread's path.
        g_openPaths.erase(fd);
    }
    return ClDeviceGpioSysfs::closeFile(fd);
}

std::string ClSandboxGpioSysfs::pathOf(int fd) const
{
    std::lock_guard<std::mutex> lock(g_openMutex);
    const auto it = g_openPaths.find(fd);
    return it == g_openPaths.end() ? std::string() : it->second;
}

// Plays the kernel's side of a write. A refusal returns -1 with errno and leaves no log line; an
// accepted write reaches the log at the end.
ssize_t ClSandboxGpioSysfs::writeFile(int fd, const char* text, size_t length)
{
    const std::string path = pathOf(fd);
    // Files outside the GPIO tree, and descriptors pathOf doesn't know, are written as they are,
    // without check or log.
    if (path.compare(0, std::strlen(kGpioRoot), kGpioRoot) != 0) {
        return ClDeviceGpioSysfs::writeFile(fd, text, length);
    }
    // "/sys/class/gpio/gpio17/edge" leaves "gpio17/edge", which is also the form the log shows.
    const std::string name = path.substr(std::strlen(kGpioRoot));
    const std::string w = word(text, length);
    int port = 0;
    if (name == "export" || name == "unexport") {
        if (!parsePort(w, &port)) {
            errno = EINVAL;
            return -1;
        }
        const std::string folder = std::string(kGpioRoot) + "gpio" + std::to_string(port);
        const std::string hostFolder = am::devicePath(folder);
        struct stat st {};
        // The folder's presence is the whole export state; no separate list of ports is kept.
        const bool present = ::stat(hostFolder.c_str(), &st) == 0;
        if (name == "export") {
            if (present) {
                errno = EBUSY;
                return -1;
            }
            // The folder must come first, since the files are made inside it; the first step that
            // fails ends the chain.
            if (::mkdir(hostFolder.c_str(), 0755) != 0 || !writeWhole(hostFolder + "/direction", "in\n") ||
                !writeWhole(hostFolder + "/edge", "none\n") || !writeWhole(hostFolder + "/active_low", "0\n") ||
                !writeWhole(hostFolder + "/value", "0\n") ||
                ::mkfifo((hostFolder + "/" + kEdgeSignal).c_str(), 0666) != 0) {
                errno = EIO;
                return -1;
            }
        } else {
            if (!present) {
                errno = EINVAL;
                return -1;
            }
            // rmdir removes only an empty folder, so what export made in it goes first.
            for (const char* file : {"direction", "edge", "active_low", "value", kEdgeSignal}) {
                ::unlink((hostFolder + "/" + file).c_str());
            }
            ::rmdir(hostFolder.c_str());
        }
    } else {
        const auto slash = name.find('/');
        // "gpio17/edge" gives the attribute "edge"; the port number plays no part in the check.
        const std::string attribute = slash == std::string::npos ? name : name.substr(slash + 1);
        bool taken = false;
        if (attribute == "direction") {
            taken = oneOf(w, {"in", "out", "high", "low"});
        } else if (attribute == "edge") {
            taken = oneOf(w, {"none", "rising", "falling", "both"});
        } else if (attribute == "active_low" || attribute == "value") {
            // Any one to nine digits pass; port is just a place for the parsed number, which isn't
            // used afterwards.
            taken = !w.empty() && parsePort(w, &port);
        }
        if (!taken) {
            errno = EINVAL;
            return -1;
        }
        // An attribute holds one word: the new text replaces the old one.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, (w + "\n").data(), w.size() + 1, 0) < 0) {
            return -1;
        }
    }
    // O_APPEND puts each line at the end of the log. A log that can't be opened doesn't fail the
    // write.
    const int log = ::open(am::devicePath(kLogPath).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
        const std::string line = name + " " + w + "\n";
        (void)!::write(log, line.data(), line.size());
        ::close(log);
    }
    // The caller's own length is returned, not the bytes stored: "in" gives 2 although "in\n" is
    // stored, so a check for a complete write succeeds.
    return static_cast<ssize_t>(length);
}

AbstGpioSysfs& gpioSysfs()
{
    static ClDeviceGpioSysfs device;
    static ClSandboxGpioSysfs sandbox;
    // Initialisation of a local static is thread-safe, so concurrent first callers get the same
    // layer; a sandbox root set later doesn't change it.
    static AbstGpioSysfs* const chosen =
        am::deviceRoot().empty() ? static_cast<AbstGpioSysfs*>(&device) : static_cast<AbstGpioSysfs*>(&sandbox);
    return *chosen;
}
