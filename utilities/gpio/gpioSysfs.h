// Sysfs GPIO file layer: the device's files under "/sys/class/gpio", or the sandbox's model of them.
#pragma once

#include <string>
#include <sys/types.h>

// The file operations the GPIO classes make on the sysfs tree. Paths are the device's own;
// each implementation maps them. Results follow open/write/read/close (-1 with errno).
class AbstGpioSysfs {
public:
    virtual ~AbstGpioSysfs() = default;
    virtual int openFile(const std::string& devicePath, int flags) = 0;
    virtual ssize_t writeFile(int fd, const char* text, size_t length) = 0;
    virtual ssize_t readFile(int fd, char* buffer, size_t size) = 0;
    virtual int closeFile(int fd) = 0;
    virtual bool exists(const std::string& devicePath) = 0;

    // An input port's edges: the value file to read, the descriptor to poll and the poll
    // event that means an edge (POLLPRI on the device).
    struct stEDGE_LINE_t {
        int valueFd = -1;
        int pollFd = -1;
        short edgeEvent = 0;
    };
    // Opens port's value file read-only (and its edge signal); -1 (errno) when it cannot be opened.
    virtual int openEdgeLine(int port, stEDGE_LINE_t* line) = 0;
    // Rewinds the value file and reads one byte, which re-arms the edge.
    virtual void rearmEdgeLine(const stEDGE_LINE_t& line) = 0;
    virtual void closeEdgeLine(stEDGE_LINE_t* line) = 0;
};

// The kernel's own files, reached through the device-path function.
class ClDeviceGpioSysfs : public AbstGpioSysfs {
public:
    int openFile(const std::string& devicePath, int flags) override;
    ssize_t writeFile(int fd, const char* text, size_t length) override;
    ssize_t readFile(int fd, char* buffer, size_t size) override;
    int closeFile(int fd) override;
    bool exists(const std::string& devicePath) override;
    int openEdgeLine(int port, stEDGE_LINE_t* line) override;
    void rearmEdgeLine(const stEDGE_LINE_t& line) override;
    void closeEdgeLine(stEDGE_LINE_t* line) override;
};

// The sandbox's tree: plain files below the sandbox root, with the kernel's side played here.
// A write to "export" makes gpioN with direction "in", edge "none", active_low "0" and value "0"
// (EBUSY when it exists), one to "unexport" removes it (EINVAL when missing); an attribute write
// replaces the file's text and is refused (EINVAL) unless the kernel would take the word. Every
// write that the kernel takes is appended to "/tmp/gpio.log" as "<path relative to
// /sys/class/gpio> <text>", so tests read the order of writes. An edge is a byte written to the
// FIFO "gpioN/edge_signal" that export makes beside the value file (readable, not priority).
class ClSandboxGpioSysfs : public ClDeviceGpioSysfs {
public:
    int openFile(const std::string& devicePath, int flags) override;
    ssize_t writeFile(int fd, const char* text, size_t length) override;
    int closeFile(int fd) override;
    int openEdgeLine(int port, stEDGE_LINE_t* line) override;
    void rearmEdgeLine(const stEDGE_LINE_t& line) override;

    static constexpr const char* kEdgeSignal = "edge_signal";
    static constexpr const char* kLogPath = "/tmp/gpio.log";

private:
    std::string pathOf(int fd) const;
};

// The process's file layer: the device's, or the sandbox's when a sandbox root is set.
// Chosen once, at first use.
AbstGpioSysfs& gpioSysfs();
