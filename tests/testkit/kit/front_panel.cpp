// Test kit for the hub's devices in the sandbox.
#include "front_panel.h"

#include "am_path.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/input.h>
#include <sstream>
#include <sys/time.h>
#include <unistd.h>

namespace am::testkit {

namespace {

// Tests act on the sandbox's devices through files: input records and GPIO edges are written to
// device paths, and the models' logs are read back line by line. Each path goes through
// am::devicePath first. The writers open and close the file on every call, so no state is kept
// between calls. A log that does not exist reads as empty.
std::vector<std::string> lines(const std::string& devicePath)
{
    std::vector<std::string> result;
    std::ifstream in(am::devicePath(devicePath));
    std::string line;
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

}  // namespace

bool writeKeyRecord(uint16_t code, int32_t value, uint16_t type)
{
    return writeInputRecord("/dev/input/event1", type, code, value);
}

bool writeTabletReport(const uint8_t (&report)[8], uint16_t type, const std::string& devicePath)
{
    // Most significant byte first: 00 00 12 34 gives 4660. The casts to unsigned keep a first byte
    // of 0x80 or more from overflowing a signed shift.
    auto word = [&report](int first) {
        return static_cast<int32_t>(static_cast<uint32_t>(report[first]) << 24 |
                                    static_cast<uint32_t>(report[first + 1]) << 16 |
                                    static_cast<uint32_t>(report[first + 2]) << 8 | report[first + 3]);
    };
    // Bytes 4 to 7 are not sent for this type.
    if (type == 28) {
        return writeInputRecord(devicePath, type, 0, word(0));
    }
    // Two separate writes, each with its own time; when the first fails the second is not tried.
    return writeInputRecord(devicePath, type, 33, word(0)) && writeInputRecord(devicePath, type, 34, word(4));
}

bool writeInputRecord(const std::string& devicePath, uint16_t type, uint16_t code, int32_t value)
{
    input_event event{};
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // These names from the input header fit either layout of its time fields.
    event.input_event_sec = now.tv_sec;
    event.input_event_usec = now.tv_usec;
    event.type = type;
    event.code = code;
    event.value = value;
    // Non-blocking: a FIFO without a reader fails at once instead of hanging the test.
    const int fd = ::open(am::devicePath(devicePath).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A record is far smaller than PIPE_BUF, so a FIFO takes it whole or not at all.
    const bool ok = ::write(fd, &event, sizeof(event)) == static_cast<ssize_t>(sizeof(event));
    ::close(fd);
    return ok;
}

bool gpioEdge(int port)
{
    const std::string path = am::devicePath("/sys/class/gpio/gpio" + std::to_string(port) + "/edge_signal");
    // Without O_CREAT a port that has no such file gives false instead of a stray new file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, "1", 1) == 1;
    ::close(fd);
    return ok;
}

std::vector<std::string> gpioLog()
{
    return lines("/tmp/gpio.log");
}

std::vector<std::string> gpioValueWrites()
{
    std::vector<std::string> writes;
    for (const auto& line : gpioLog()) {
        int port = 0;
        char level[8] = {};
        // "gpio451/value 1" fills both fields and becomes "451 1"; "gpio450/direction out" fills
        // just the port and "export 450" none, so both are skipped. The width of 7 leaves room for
        // the terminator in level.
        if (std::sscanf(line.c_str(), "gpio%d/value %7s", &port, level) == 2) {
            writes.push_back(std::to_string(port) + " " + level);
        }
    }
    return writes;
}

std::vector<std::string> spiLog()
{
    return lines("/tmp/spi.log");
}

bool setSpiControl(const std::string& json)
{
    // Written beside and renamed, so the model never reads half a file.
    const std::string path = am::devicePath("/tmp/spi.json");
    const std::string temporary = path + ".new";
    {
        // The stream lives in a block of its own, so it is flushed and closed before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << json;
        if (!out) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace am::testkit
