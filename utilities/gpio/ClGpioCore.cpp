// Sysfs GPIO ports: export, parameters, levels, each operation framed by an export and an unexport.
#include "ClGpioCore.h"

#include "am_log.h"
#include "gpioSysfs.h"

#include <cstdio>
#include <fcntl.h>
#include <string>

namespace {

// The sysfs words, taken by value from these tables.
struct stGPIO_WORD_t {
    // Held as int so that directions, edges and levels share one table type and one lookup.
    int value;
    char word[16];
};
constexpr stGPIO_WORD_t kDirWords[] = {{GPIO_DIR_IN, "in"}, {GPIO_DIR_OUT, "out"}};
constexpr stGPIO_WORD_t kEdgeWords[] = {
    {GPIO_EDGE_NONE, "none"}, {GPIO_EDGE_FALLING, "falling"}, {GPIO_EDGE_RISING, "rising"}, {GPIO_EDGE_BOTH, "both"}};
constexpr stGPIO_WORD_t kLevelWords[] = {{GPIO_LEVEL_LOW, "0"}, {GPIO_LEVEL_HIGH, "1"}};

// N is deduced from the array, so a table can grow without a count to maintain. The result points
// into the table passed in, which must outlive it. Null means the value has no word, and the
// setters refuse it before opening a file.
template <size_t N>
const char* wordOf(const stGPIO_WORD_t (&table)[N], int value)
{
    for (const auto& entry : table) {
        if (entry.value == value) {
            return entry.word;
        }
    }
    return nullptr;
}

// Port 17 with "direction" gives "/sys/class/gpio/gpio17/direction"; that folder exists while the
// port is exported.
std::string portFile(int port, const char* attribute)
{
    return "/sys/class/gpio/gpio" + std::to_string(port) + "/" + attribute;
}

// Opens path write-only, writes text once, closes. -1 (logged with the given texts) on failure.
int writeOnce(const std::string& path, const std::string& text, const char* openFailure, bool openFailureHasFd,
              const char* writeFailure)
{
    AbstGpioSysfs& sysfs = gpioSysfs();
    const int fd = sysfs.openFile(path, O_WRONLY);
    if (fd < 0) {
        // With openFailureHasFd the text itself is the format and must hold one %d for the failed
        // descriptor; otherwise it is logged as plain text.
        if (openFailureHasFd) {
            LOG_ERROR(openFailure, fd);
        } else {
            LOG_ERROR("%s", openFailure);
        }
        return -1;
    }
    // The value goes in one write call, as a sysfs attribute takes it. The descriptor is closed
    // before the result is judged, so both outcomes release it.
    const ssize_t written = sysfs.writeFile(fd, text.data(), text.size());
    sysfs.closeFile(fd);
    if (written < 0) {
        LOG_ERROR("%s", writeFailure);
        return -1;
    }
    return static_cast<int>(written);
}

}  // namespace

// A port whose folder already stands counts as exported and gives 0 without a write, since the
// kernel refuses a second export. Otherwise the result is the number of bytes written, 2 for port
// 17, so callers must test for less than 0, not for nonzero.
int AbstGpioCore::exportGpio(int port)
{
    if (gpioSysfs().exists("/sys/class/gpio/gpio" + std::to_string(port))) {
        return 0;
    }
    AbstGpioSysfs& sysfs = gpioSysfs();
    const int fd = sysfs.openFile("/sys/class/gpio/export", O_WRONLY);
    if (fd < 0) {
        LOG_ERROR("Can't open export sys file!\n");
        return -1;
    }
    const std::string text = std::to_string(port);
    const ssize_t written = sysfs.writeFile(fd, text.data(), text.size());
    sysfs.closeFile(fd);
    if (written < 0) {
        LOG_ERROR("Can't write _export sys file.");
        return -1;
    }
    return static_cast<int>(written);
}

int AbstGpioCore::unexportGpio(int port)
{
    return writeOnce("/sys/class/gpio/unexport", std::to_string(port), "Can't open _unexport sys file!\n", false,
                     "Can't write _unexport sys file.");
}

int AbstGpioCore::setGpioDir(int port, eGPIO_DIR direction)
{
    const char* w = wordOf(kDirWords, direction);
    if (w == nullptr) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    return writeOnce(portFile(port, "direction"), w, "Can't open direction sys file! : %d\n", true,
                     "Can't write direction sys file.");
}

int AbstGpioCore::setGpioEdge(int port, eGPIO_EDGE edge)
{
    const char* w = wordOf(kEdgeWords, edge);
    if (w == nullptr) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    return writeOnce(portFile(port, "edge"), w, "Can't open edge sys file! : %d\n", true,
                     "Can't write edge sys file.");
}

// The level chooses the polarity, not the output: GPIO_LEVEL_HIGH writes "1" to active_low, after
// which the kernel inverts the values read and written.
int AbstGpioCore::setGpioActLvl(int port, eGPIO_LEVEL level)
{
    const char* w = wordOf(kLevelWords, level);
    if (w == nullptr) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    return writeOnce(portFile(port, "active_low"), w, "Can't open active_low sys file!\n", false,
                     "Can't write active_low sys file.");
}

int AbstGpioCore::setGpioValue(int port, eGPIO_LEVEL level)
{
    // Only the two levels have a word; another level is refused before any file is opened.
    const char* w = wordOf(kLevelWords, level);
    if (w == nullptr) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    return writeOnce(portFile(port, "value"), w, "Can't open value sys file!\n", false, "Can't write value sys file.");
}

// On success *level is set and 0 returned; on failure *level keeps what it held.
int AbstGpioCore::getGpioValue(int port, eGPIO_LEVEL* level)
{
    if (level == nullptr) {
        LOG_ERROR("Invalid parameter.");
        return -1;
    }
    AbstGpioSysfs& sysfs = gpioSysfs();
    const int fd = sysfs.openFile(portFile(port, "value"), O_RDONLY);
    if (fd < 0) {
        LOG_ERROR("Can't open value sys file!\n");
        return -1;
    }
    char buffer[64] = {};
    const ssize_t got = sysfs.readFile(fd, buffer, sizeof(buffer));
    sysfs.closeFile(fd);
    if (got < 0) {
        LOG_ERROR("Can't read value sys file.");
    }
    // The kernel ends the value with a line feed, so the first character alone decides. An empty
    // or failed read matches neither test and ends at the -1 below.
    if (got > 0 && buffer[0] == '0') {
        *level = GPIO_LEVEL_LOW;
        return 0;
    }
    if (got > 0 && buffer[0] == '1') {
        *level = GPIO_LEVEL_HIGH;
        return 0;
    }
    LOG_ERROR("BUG???");
    return -1;
}

ClGpioCore::ClGpioCore(int port, eGPIO_DIR direction, eGPIO_EDGE edge, eGPIO_LEVEL activeLevel)
    : m_iPort(port), m_eEdge(edge), m_eDir(direction), m_eActLvl(activeLevel)
{
    // With none of the three given, construction leaves sysfs untouched; one given value is enough
    // to export, set and unexport the port right here.
    if (direction == GPIO_DIR_NOT_GIVEN && edge == GPIO_EDGE_NOT_GIVEN && activeLevel == GPIO_LEVEL_NOT_GIVEN) {
        return;
    }
    (void)setGpioParam();
}

ClGpioCore::~ClGpioCore() = default;

int ClGpioCore::exportGpio(int port)
{
    const int result = AbstGpioCore::exportGpio(port);
    m_bExported = true;
    return result;
}

int ClGpioCore::unexportGpio(int port)
{
    const int result = AbstGpioCore::unexportGpio(port);
    m_bExported = false;
    return result;
}

bool ClGpioCore::isExported()
{
    // The flag follows the calls made through this object, not the state of sysfs: an export done
    // elsewhere does not change it.
    return m_bExported;
}

int ClGpioCore::getPort()
{
    return m_iPort;
}

// The export's result can be dropped because a port without its folder makes the following open of
// an attribute fail, and that gives the caller its -1.
void ClGpioCore::exportForOperation()
{
    if (m_bExported) {
        LOG_WARN("Port %d has been already exported.", m_iPort);
    } else {
        (void)exportGpio(m_iPort);
    }
}

int ClGpioCore::setGpioParam()
{
    if (m_eDir == GPIO_DIR_NOT_GIVEN && m_eEdge == GPIO_EDGE_NOT_GIVEN && m_eActLvl == GPIO_LEVEL_NOT_GIVEN) {
        return 0;
    }
    exportForOperation();
    int result = 0;
    // Each condition holds only when a given parameter fails to be set, so success or an absent
    // parameter falls through to the next. The order is direction, edge, active level, and the
    // first failure skips the rest: if the direction fails, the edge is not written.
    if (m_eDir != GPIO_DIR_NOT_GIVEN && setGpioDir(m_iPort, m_eDir) < 0) {
        result = -1;
    } else if (m_eEdge != GPIO_EDGE_NOT_GIVEN && setGpioEdge(m_iPort, m_eEdge) < 0) {
        result = -1;
    } else if (m_eActLvl != GPIO_LEVEL_NOT_GIVEN && setGpioActLvl(m_iPort, m_eActLvl) < 0) {
        result = -1;
    }
    // Reached after a failure too, so the port is not left exported by an early return. A failed
    // unexport turns an otherwise good result into -1.
    if (unexportGpio(m_iPort) < 0) {
        result = -1;
    }
    return result;
}

int ClGpioCore::operator<<(eGPIO_LEVEL level)
{
    exportForOperation();
    // The byte count is folded into 0 or -1: writing "1" returns 1 from setGpioValue but 0 from
    // here.
    int result = setGpioValue(m_iPort, level) < 0 ? -1 : 0;
    if (unexportGpio(m_iPort) < 0) {
        result = -1;
    }
    return result;
}

int ClGpioCore::operator>>(eGPIO_LEVEL& level)
{
    exportForOperation();
    // If the read succeeds and the unexport fails, level already holds the new value although the
    // result is -1.
    int result = getGpioValue(m_iPort, &level) < 0 ? -1 : 0;
    if (unexportGpio(m_iPort) < 0) {
        result = -1;
    }
    return result;
}

ClGpioMultiOutput::ClGpioMultiOutput(const std::list<int>& ports) : m_ports(ports) {}

ClGpioMultiOutput::~ClGpioMultiOutput() = default;

int ClGpioMultiOutput::setGpioParam()
{
    // Nothing to set ahead of time: setGpioValues makes the ports outputs on each call.
    return 0;
}

int ClGpioMultiOutput::setGpioValues(eGPIO_LEVEL level)
{
    if (m_ports.empty()) {
        return 0;
    }
    // The work goes in stages over the whole list, not port by port: for ports 4 and 5 both are
    // exported, both made outputs, then both levels written, which keeps the level changes close
    // together.
    for (int port : m_ports) {
        (void)exportGpio(port);
    }
    int result = 0;
    for (int port : m_ports) {
        if (setGpioDir(port, GPIO_DIR_OUT) < 0) {
            result = -1;
        }
    }
    // The levels come after the directions because the kernel refuses a value written to an input.
    // A port that failed does not stop the others; it just makes the final result -1.
    for (int port : m_ports) {
        if (setGpioValue(port, level) < 0) {
            result = -1;
        }
    }
    for (int port : m_ports) {
        if (unexportGpio(port) < 0) {
            result = -1;
        }
    }
    return result;
}
