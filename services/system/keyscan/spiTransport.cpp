// SPI transport of the front panel: spidev ioctls on the device, the register model in the sandbox.
#include "spiTransport.h"

#include "am_path.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Carries front-panel frames over one of two transports that makeSpiTransport picks between. The
// spidev transport turns each set-up request and frame into an ioctl on its descriptor. The
// sandbox transport reloads its control text at each request, lets configured failures answer
// first, and otherwise serves the frame from register arrays and logs it. A frame needs a
// successful openDevice in both; the sandbox's set-up requests do not. The sandbox's public
// methods lock one mutex that its private helpers rely on without locking it themselves.
constexpr const char* kDevicePath = "/dev/spidev1.0";

struct stSETUP_NAME_t {
    eSPI_SETUP request;
    const char* name;
};
constexpr stSETUP_NAME_t kSetupNames[] = {
    {SPI_SETUP_WR_MODE32, "WR_MODE32"},
    {SPI_SETUP_RD_MODE32, "RD_MODE32"},
    {SPI_SETUP_WR_BITS_PER_WORD, "WR_BITS_PER_WORD"},
    {SPI_SETUP_RD_BITS_PER_WORD, "RD_BITS_PER_WORD"},
    {SPI_SETUP_WR_MAX_SPEED_HZ, "WR_MAX_SPEED_HZ"},
    {SPI_SETUP_RD_MAX_SPEED_HZ, "RD_MAX_SPEED_HZ"},
};

// Two lower-case digits per byte, so 0x08 0x00 gives "0800". Fault prefixes in the control file
// are compared with this text and must use the same lower-case form.
std::string hex(const uint8_t* bytes, uint32_t length)
{
    std::string text;
    char two[3];
    for (uint32_t i = 0; i < length; ++i) {
        std::snprintf(two, sizeof(two), "%02x", bytes[i]);
        text += two;
    }
    return text;
}

}  // namespace

ClSpidevTransport::~ClSpidevTransport()
{
    closeDevice();
}

int ClSpidevTransport::openDevice()
{
    m_iFd = ::open(am::devicePath(kDevicePath).c_str(), O_RDWR | O_CLOEXEC);
    return m_iFd;
}

void ClSpidevTransport::closeDevice()
{
    if (m_iFd >= 0) {
        ::close(m_iFd);
        // Marks the descriptor as gone, so the destructor after an explicit close does nothing.
        m_iFd = -1;
    }
}

int ClSpidevTransport::setup(eSPI_SETUP request, uint32_t* value)
{
    // The bits-per-word requests take a single byte while the interface carries 32 bits, so the
    // value passes through this local both ways.
    uint8_t bits = static_cast<uint8_t>(*value);
    // Stays -1 for a request outside the enum, which then fails without an ioctl.
    int result = -1;
    switch (request) {
    case SPI_SETUP_WR_MODE32:
        result = ::ioctl(m_iFd, SPI_IOC_WR_MODE32, value);
        break;
    case SPI_SETUP_RD_MODE32:
        result = ::ioctl(m_iFd, SPI_IOC_RD_MODE32, value);
        break;
    case SPI_SETUP_WR_BITS_PER_WORD:
        result = ::ioctl(m_iFd, SPI_IOC_WR_BITS_PER_WORD, &bits);
        break;
    case SPI_SETUP_RD_BITS_PER_WORD:
        result = ::ioctl(m_iFd, SPI_IOC_RD_BITS_PER_WORD, &bits);
        *value = bits;
        break;
    case SPI_SETUP_WR_MAX_SPEED_HZ:
        result = ::ioctl(m_iFd, SPI_IOC_WR_MAX_SPEED_HZ, value);
        break;
    case SPI_SETUP_RD_MAX_SPEED_HZ:
        result = ::ioctl(m_iFd, SPI_IOC_RD_MAX_SPEED_HZ, value);
        break;
    }
    return result < 0 ? -1 : 0;
}

int ClSpidevTransport::transfer(const uint8_t* tx, uint8_t* rx, uint32_t length, uint32_t speedHz,
                                uint8_t bitsPerWord)
{
    // Zero-initialised so that the structure's fields not set below reach the kernel as 0.
    struct spi_ioc_transfer frame {};
    frame.tx_buf = reinterpret_cast<uintptr_t>(tx);
    frame.rx_buf = reinterpret_cast<uintptr_t>(rx);
    frame.len = length;
    frame.speed_hz = speedHz;
    frame.bits_per_word = bitsPerWord;
    frame.delay_usecs = 0;
    frame.cs_change = 0;
    // A successful message ioctl returns the number of bytes transferred, so only a negative
    // result counts as failure.
    return ::ioctl(m_iFd, SPI_IOC_MESSAGE(1), &frame) < 0 ? -1 : 0;
}

ClSandboxSpiTransport::ClSandboxSpiTransport()
{
    const size_t n = std::strlen(kFpgaVersion);
    // Stores the text backwards: 'R' of "RGB01.03" goes to register 0x07 and the final '3' to
    // register 0x00.
    for (size_t i = 0; i < n && i < 8; ++i) {
        m_fpga[7 - i] = static_cast<uint8_t>(kFpgaVersion[i]);
    }
    m_panel[0x00] = kPanelVersion;
}

ClSandboxSpiTransport::~ClSandboxSpiTransport()
{
    closeDevice();
}

int ClSandboxSpiTransport::openDevice()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_iFd = ::open(am::devicePath(kDevicePath).c_str(), O_RDWR | O_CLOEXEC);
    return m_iFd;
}

void ClSandboxSpiTransport::closeDevice()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_iFd >= 0) {
        ::close(m_iFd);
        m_iFd = -1;
    }
}

// Called with m_mutex held. A file that cannot be opened reads as empty text, so removing it drops
// the faults and forced values it had set.
void ClSandboxSpiTransport::loadControl()
{
    std::string text;
    if (FILE* file = std::fopen(am::devicePath(kControlPath).c_str(), "re")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            text.append(buffer, got);
        }
        std::fclose(file);
    }
    // Unchanged text keeps the current lists; parsing again would refill the fault counts already
    // used up.
    if (text == m_control) {
        return;
    }
    m_control = text;
    m_faults.clear();
    m_failingSetup.clear();
    m_forcedReads.clear();
    // With exceptions off, malformed JSON gives a discarded value, which is not an object, so the
    // lists simply stay empty.
    const nlohmann::json control = nlohmann::json::parse(text, nullptr, false);
    if (!control.is_object()) {
        return;
    }
    for (const auto& fault : control.value("fail", nlohmann::json::array())) {
        if (fault.is_object()) {
            const auto tx = fault.value("tx", std::string());
            const int count = fault.contains("count") && fault["count"].is_number_integer() ? fault["count"].get<int>() : -1;
            m_faults.push_back({tx, count});
        }
    }
    for (const auto& name : control.value("fail_setup", nlohmann::json::array())) {
        if (name.is_string()) {
            m_failingSetup.push_back(name.get<std::string>());
        }
    }
    const auto reads = control.value("read", nlohmann::json::object());
    for (auto it = reads.begin(); it != reads.end(); ++it) {
        if (it.value().is_number_integer()) {
            // Keeps the low eight bits, so 16 answers 0x10 and 256 would answer 0.
            m_forcedReads[it.key()] = static_cast<uint8_t>(it.value().get<int>());
        }
    }
}

// Finds the first fault with uses left whose text begins the frame, and consumes one use. A count
// of 1 drops to 0 and is skipped from then on, letting a later entry match; -1 is never
// decremented.
bool ClSandboxSpiTransport::failing(const std::string& txHex)
{
    for (auto& fault : m_faults) {
        if (fault.remaining != 0 && txHex.compare(0, fault.txHex.size(), fault.txHex) == 0) {
            if (fault.remaining > 0) {
                --fault.remaining;
            }
            return true;
        }
    }
    return false;
}

// Opens and closes the file for each line, so the log can be removed between frames; a line that
// cannot be written is dropped.
void ClSandboxSpiTransport::log(const std::string& line)
{
    const int fd = ::open(am::devicePath(kLogPath).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string text = line + "\n";
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

int ClSandboxSpiTransport::setup(eSPI_SETUP request, uint32_t* value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    loadControl();
    // Translates the request to its name, since the control file lists failing requests by name.
    for (const auto& entry : kSetupNames) {
        if (entry.request == request) {
            for (const auto& name : m_failingSetup) {
                if (name == entry.name) {
                    errno = EINVAL;
                    return -1;
                }
            }
        }
    }
    switch (request) {
    case SPI_SETUP_WR_MODE32:
    case SPI_SETUP_WR_BITS_PER_WORD:
    case SPI_SETUP_WR_MAX_SPEED_HZ:
        m_setup[request] = *value;
        break;
    // Reads answer what the matching write stored, or 0 when nothing was written, because the map
    // creates a zero entry.
    case SPI_SETUP_RD_MODE32:
        *value = m_setup[SPI_SETUP_WR_MODE32];
        break;
    case SPI_SETUP_RD_BITS_PER_WORD:
        *value = m_setup[SPI_SETUP_WR_BITS_PER_WORD];
        break;
    case SPI_SETUP_RD_MAX_SPEED_HZ:
        *value = m_setup[SPI_SETUP_WR_MAX_SPEED_HZ];
        break;
    }
    return 0;
}

int ClSandboxSpiTransport::transfer(const uint8_t* tx, uint8_t* rx, uint32_t length, uint32_t, uint8_t)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    loadControl();
    const std::string txHex = hex(tx, length);
    if (m_iFd < 0 || failing(txHex)) {
        log(txHex + " fail");
        // Set after the log call, whose own file operations may change errno.
        errno = EIO;
        return -1;
    }
    // Bytes the model does not fill answer 0; a frame that fits no bank still succeeds, with an
    // all-zero reply.
    std::memset(rx, 0, length);
    uint8_t* bank = nullptr;
    const char* bankName = "";
    uint32_t at = 0;  // position of the register byte
    if (length == 2) {
        bank = m_fpga;
        bankName = "fpga";
    } else if (length == 3 && (tx[0] == 0x00 || tx[0] == 0x80)) {
        bank = tx[0] == 0x00 ? m_panel : m_touch;
        bankName = tx[0] == 0x00 ? "panel" : "touch";
        at = 1;
    }
    if (bank != nullptr) {
        const uint8_t reg = tx[at] & 0x7f;
        // Bit 7 selects a read and the low seven bits the register: 0x9b reads 0x1b, looked up as
        // "fpga:1b". A forced value replaces the answer only, leaving the stored register as it
        // was.
        if ((tx[at] & 0x80) != 0) {
            char key[16];
            std::snprintf(key, sizeof(key), "%s:%02x", bankName, reg);
            const auto forced = m_forcedReads.find(key);
            rx[at + 1] = forced != m_forcedReads.end() ? forced->second : bank[reg];
        } else {
            bank[reg] = tx[at + 1];
            if (bank == m_fpga && reg == 0x08) {
                // Changes bit 0 alone: writing 1 to 0x08 sets it, any other value clears it, and
                // the other status bits stay.
                m_fpga[0x1b] = static_cast<uint8_t>((m_fpga[0x1b] & ~1u) | (tx[at + 1] == 1 ? 1u : 0u));
            }
        }
    }
    log(txHex + " " + hex(rx, length));
    return 0;
}

std::unique_ptr<AbstSpiTransport> makeSpiTransport()
{
    // An empty device root selects the real bus; any other root selects the model.
    if (am::deviceRoot().empty()) {
        return std::make_unique<ClSpidevTransport>();
    }
    return std::make_unique<ClSandboxSpiTransport>();
}
