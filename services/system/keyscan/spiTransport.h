// SPI transport of the front panel: the device's "/dev/spidev1.0", or the sandbox's register model.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The spidev requests of the link set-up, in the order the set-up makes them.
enum eSPI_SETUP {
    SPI_SETUP_WR_MODE32,
    SPI_SETUP_RD_MODE32,
    SPI_SETUP_WR_BITS_PER_WORD,
    SPI_SETUP_RD_BITS_PER_WORD,
    SPI_SETUP_WR_MAX_SPEED_HZ,
    SPI_SETUP_RD_MAX_SPEED_HZ,
};

class AbstSpiTransport {
public:
    virtual ~AbstSpiTransport() = default;
    // Opens "/dev/spidev1.0" read-write: the descriptor, or -1 (errno).
    virtual int openDevice() = 0;
    virtual void closeDevice() = 0;
    // One set-up request; a read stores the value read back. 0 or -1.
    virtual int setup(eSPI_SETUP request, uint32_t* value) = 0;
    // One full-duplex frame of length bytes with chip select held: rx receives length bytes. 0 or -1.
    virtual int transfer(const uint8_t* tx, uint8_t* rx, uint32_t length, uint32_t speedHz, uint8_t bitsPerWord) = 0;
};

// The kernel's spidev device.
class ClSpidevTransport : public AbstSpiTransport {
public:
    ~ClSpidevTransport() override;
    int openDevice() override;
    void closeDevice() override;
    int setup(eSPI_SETUP request, uint32_t* value) override;
    int transfer(const uint8_t* tx, uint8_t* rx, uint32_t length, uint32_t speedHz, uint8_t bitsPerWord) override;

private:
    int m_iFd = -1;
};

// The sandbox's bus: a register model of the panel controller (3-byte frames, byte 0 = 0x00), the
// touch sensor (3-byte frames, byte 0 = 0x80) and the RGB-output FPGA (2-byte frames). Register
// byte bit 7 = read; a read answers the register in the frame's last byte, a write stores it.
// The FPGA's output status (0x1b) has bit 0 set while its initialisation control (0x08) holds 1.
//   "/dev/spidev1.0"  must exist (a plain file) for the open to succeed
//   "/tmp/spi.log"    one line per frame: "<tx hex> <rx hex>" or "<tx hex> fail"
//   "/tmp/spi.json"   read before every request, faults and forced values:
//     {"fail": [{"tx": "0800", "count": 1}],   frames beginning with tx fail (count times; no count: always)
//      "fail_setup": ["WR_MODE32"],              set-up requests that fail
//      "read": {"fpga:1b": 0, "touch:2a": 16}}   what a read of bank:register answers
// A changed control file starts its counts afresh.
class ClSandboxSpiTransport : public AbstSpiTransport {
public:
    static constexpr const char* kLogPath = "/tmp/spi.log";
    static constexpr const char* kControlPath = "/tmp/spi.json";
    // Version texts the model answers: the FPGA's (registers 0x07 down to 0x00) and the panel's.
    static constexpr const char* kFpgaVersion = "RGB01.03";
    static constexpr uint8_t kPanelVersion = 0x21;

    ClSandboxSpiTransport();
    ~ClSandboxSpiTransport() override;
    int openDevice() override;
    void closeDevice() override;
    int setup(eSPI_SETUP request, uint32_t* value) override;
    int transfer(const uint8_t* tx, uint8_t* rx, uint32_t length, uint32_t speedHz, uint8_t bitsPerWord) override;

private:
    struct stFAULT_t {
        std::string txHex;
        int remaining;  // -1: always
    };
    void loadControl();
    bool failing(const std::string& txHex);
    void log(const std::string& line);

    std::mutex m_mutex;  // guards everything below
    int m_iFd = -1;
    std::map<eSPI_SETUP, uint32_t> m_setup;
    uint8_t m_panel[128] = {};
    uint8_t m_touch[128] = {};
    uint8_t m_fpga[128] = {};
    std::string m_control;  // text of the control file last read
    std::vector<stFAULT_t> m_faults;
    std::vector<std::string> m_failingSetup;
    std::map<std::string, uint8_t> m_forcedReads;  // "bank:rr" -> value
};

// The device's transport, or the sandbox's model when a sandbox root is set.
std::unique_ptr<AbstSpiTransport> makeSpiTransport();
