// Key scanner's SPI link: set-up, the one transfer, panel LEDs and backlight, the RGB-output FPGA.
#include "ClKeyScan.h"

#include "am_log.h"

#include <unistd.h>

namespace {

// Written once during set-up and passed again with each transfer, so both uses share this
// constant. At this clock a 3-byte frame is 24 bits, about 24 µs on the wire.
constexpr uint32_t kSpiSpeedHz = 1000000;
constexpr uint8_t kSpiBitsPerWord = 8;
// Size of both stack buffers in transdata, so raising the longest permitted frame means raising
// this value.
constexpr size_t kSpiFrameMax = 16;

// Link set-up: each request with the value it writes and the text of its failure.
struct stSPI_SETUP_STEP_t {
    eSPI_SETUP request;
    uint32_t value;
    const char* failure;
};
constexpr stSPI_SETUP_STEP_t kSpiSetup[] = {
    {SPI_SETUP_WR_MODE32, 0, "can't set spi mode"},
    {SPI_SETUP_RD_MODE32, 0, "can't get spi mode"},
    {SPI_SETUP_WR_BITS_PER_WORD, kSpiBitsPerWord, "can't set bits per word"},
    {SPI_SETUP_RD_BITS_PER_WORD, 0, "can't get bits per word"},
    {SPI_SETUP_WR_MAX_SPEED_HZ, kSpiSpeedHz, "can't set max speed hz"},
    {SPI_SETUP_RD_MAX_SPEED_HZ, 0, "can't get max speed hz"},
};

// FPGA output timing per resolution code: registers and the values written, top to bottom.
constexpr uint8_t kTimingRegisters[13] = {0x09, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                          0x16, 0x17, 0x18, 0x19, 0x1a, 0x1d};
// values[i] is written to kTimingRegisters[i], so the two arrays must keep the same length and
// order. For code 4, register 0x09 gets 0x03, 0x10 gets 0x58, and the last, 0x1d, gets 0x00.
struct stRGB_TIMING_t {
    int resolution;
    const char* name;
    uint8_t values[13];
};
constexpr stRGB_TIMING_t kTimings[] = {
    {4, "Resolution is FHD", {0x03, 0x58, 0x2c, 0x94, 0x80, 0x07, 0x04, 0x05, 0x24, 0x38, 0x04, 0x03, 0x00}},
    {1, "Resolution is HD", {0x03, 0x6e, 0x28, 0xdc, 0x00, 0x05, 0x05, 0x05, 0x14, 0xd0, 0x02, 0x03, 0x00}},
    {5, "Resolution is XGA", {0x00, 0x1e, 0x9c, 0xb6, 0x90, 0x04, 0x03, 0x06, 0x1d, 0x00, 0x03, 0x00, 0x00}},
    {7, "Resolution is VGA", {0x00, 0x10, 0x60, 0x30, 0x80, 0x02, 0x0a, 0x02, 0x21, 0xe0, 0x01, 0x00, 0x00}},
    {3, "Resolution is UXGA", {0x03, 0x3c, 0xb0, 0x16, 0xba, 0x05, 0x01, 0x03, 0x2e, 0xb0, 0x04, 0x03, 0x01}},
};

constexpr useconds_t kFramePauseUs = 10;
constexpr useconds_t kRetryPauseUs = 50000;
constexpr int kRgbAttempts = 3;
// At 50 ms after each unsuccessful poll, these five add up to at most about 250 ms of waiting in
// one start-up sequence.
constexpr int kReadyPolls = 5;

}  // namespace

// Opens the device and runs the set-up table in order, stopping at the first failing request. In
// that case m_iSpiFd still holds the open descriptor when -1 is returned.
int ClKeyScan::openSpi()
{
    m_iSpiFd = m_pSpi->openDevice();
    if (m_iSpiFd < 0) {
        LOG_ERROR("Failed open 1");
        return -1;
    }
    for (const auto& setup : kSpiSetup) {
        // The table is constant, so each request gets the address of a local copy that a read
        // request may overwrite. Values read back are not compared with those written; only the
        // return code counts.
        uint32_t value = setup.value;
        if (m_pSpi->setup(setup.request, &value) < 0) {
            LOG_ERROR("%s", setup.failure);
            return -1;
        }
    }
    return 0;
}

// Appends to rx without clearing it. A frame of bad size leaves rx untouched, while a failed
// transfer still adds one zero per byte sent. Callers depend on that: after any 2- or 3-byte frame
// rx.back() exists, even when the result is -1.
int ClKeyScan::transdata(std::vector<char>& tx, std::vector<char>& rx)
{
    // Every frame of the panel is 2 or 3 bytes; a longer one has no receive room.
    if (tx.size() > kSpiFrameMax || tx.empty()) {
        LOG_ERROR("can't send spi message");
        return -1;
    }
    uint8_t out[kSpiFrameMax] = {};
    uint8_t in[kSpiFrameMax] = {};
    for (size_t i = 0; i < tx.size(); ++i) {
        out[i] = static_cast<uint8_t>(tx[i]);
    }
    const uint32_t length = static_cast<uint32_t>(tx.size());
    // Held for a single transfer only, so frames never overlap on the link, but frames from
    // another thread may fall between those of a longer sequence such as setForResolution.
    sem_wait(&m_spiSem);
    const int result = m_pSpi->transfer(out, in, length, kSpiSpeedHz, kSpiBitsPerWord);
    sem_post(&m_spiSem);
    for (uint32_t i = 0; i < length; ++i) {
        rx.push_back(result < 0 ? 0 : static_cast<char>(in[i]));
    }
    if (result < 0) {
        LOG_ERROR("can't send spi message");
        return -1;
    }
    return 0;
}

// Collects the answer in a fresh vector, so the caller's rx is replaced, unlike in transdata,
// which appends.
int ClKeyScan::frame(std::initializer_list<uint8_t> bytes, std::vector<char>* rx)
{
    std::vector<char> tx;
    for (uint8_t b : bytes) {
        tx.push_back(static_cast<char>(b));
    }
    std::vector<char> answer;
    const int result = transdata(tx, answer);
    if (rx != nullptr) {
        *rx = std::move(answer);
    }
    return result;
}

// The link is full duplex, so bytes arrive while the command is still going out and the answer is
// in the last position: for {0x00, 0x89, 0x00} that is rx[2]. A genuine answer of 0xff looks the
// same to the caller as a failure.
char ClKeyScan::readFrame(std::initializer_list<uint8_t> bytes)
{
    std::vector<char> rx;
    if (frame(bytes, &rx) < 0) {
        LOG_ERROR("Failed transfer data on spi");
        return static_cast<char>(0xff);
    }
    return rx.back();
}

// The read address is the write address with the top bit set: setBacklight writes 0x09, and 0x09 |
// 0x80 = 0x89. The power LED pair 0x04 and 0x84 follows the same rule.
char ClKeyScan::getBacklight()
{
    return readFrame({0x00, 0x89, 0x00});
}

void ClKeyScan::setBacklight(char level)
{
    if (frame({0x00, 0x09, static_cast<uint8_t>(level)}) < 0) {
        LOG_ERROR("Failed transfer data on spi");
    }
}

char ClKeyScan::getPowerLED()
{
    return readFrame({0x00, 0x84, 0x00});
}

void ClKeyScan::setPowerLED(char value)
{
    if (frame({0x00, 0x04, static_cast<uint8_t>(value)}) < 0) {
        LOG_ERROR("Failed transfer data on spi");
    }
}

void ClKeyScan::setBacklightOn(bool on)
{
    setBacklight(on ? 15 : 0);
}

// A mode other than 1 or 2 sends no frame, so the LED stays as it was.
void ClKeyScan::setPowerLEDMode(int mode)
{
    if (mode == 1) {
        setPowerLED(0x20);
    } else if (mode == 2) {
        setPowerLED(0x02);
    }
}

// FPGA frames are two bytes, register then value, without the leading byte that the panel frames
// carry. The -1 result is what makes rgbSequence start an attempt again.
int ClKeyScan::setRgbInit(char value)
{
    if (frame({0x08, static_cast<uint8_t>(value)}) < 0) {
        LOG_ERROR("Failed transfer data on spi");
        return -1;
    }
    return 0;
}

int ClKeyScan::setRgbEn(char value)
{
    if (frame({0x1c, static_cast<uint8_t>(value)}) < 0) {
        LOG_ERROR("Failed transfer data on spi");
        return -1;
    }
    return 0;
}

char ClKeyScan::getRgbOutReady()
{
    return readFrame({0x9b, 0x00});
}

// Stops at the first success; three failures cost about 150 ms of pauses on the calling thread.
int ClKeyScan::waitRgbInit(int value)
{
    for (int attempt = 0; attempt < kRgbAttempts; ++attempt) {
        if (setRgbInit(static_cast<char>(value)) != -1) {
            return 0;
        }
        usleep(kRetryPauseUs);
        LOG_ERROR("setRgbInit");
    }
    return 0;
}

// A code without a table row, such as 2, sends nothing and counts as success. A failed frame ends
// the run with the earlier registers already written; a retry starts again from the first
// register.
int ClKeyScan::setForResolution(int resolution)
{
    LOG_INFO("iReso:%d", resolution);
    const stRGB_TIMING_t* timing = nullptr;
    for (const auto& entry : kTimings) {
        if (entry.resolution == resolution) {
            timing = &entry;
        }
    }
    if (timing == nullptr) {
        return 0;
    }
    LOG_INFO("%s", timing->name);
    // sizeof serves as the element count only because the registers are single bytes; a wider
    // element type would run past the end.
    for (size_t i = 0; i < sizeof(kTimingRegisters); ++i) {
        if (frame({kTimingRegisters[i], timing->values[i]}) < 0) {
            LOG_ERROR("Failed transfer data on spi");
            return -1;
        }
        usleep(kFramePauseUs);
    }
    return 0;
}

std::string ClKeyScan::getRgbEnFpgaVersion()
{
    std::string version;
    // Reads addresses 0x87 down to 0x80, so the byte of register 7 comes first in the string. The
    // counter must be signed, since the loop ends when it reaches -1. A failed read ends the loop
    // and returns the bytes gathered so far.
    for (int reg = 0x07; reg >= 0x00; --reg) {
        std::vector<char> rx;
        if (frame({static_cast<uint8_t>(0x80 | reg), 0x00}, &rx) < 0) {
            LOG_ERROR("Failed transfer data on spi");
            break;
        }
        version += rx.back();
        usleep(kFramePauseUs);
    }
    return version;
}

int ClKeyScan::getRgbFpgaDebugStatus()
{
    // Blocks the calling thread for a full second before the sixteen registers are read.
    sleep(1);
    for (int reg = 0xa0; reg <= 0xaf; ++reg) {
        std::vector<char> rx;
        (void)frame({static_cast<uint8_t>(reg), 0x00}, &rx);
        // Going through uint8_t prevents sign extension where char is signed: 0xf0 would otherwise
        // print as 0xfffffff0. A failed read is logged as 0x0, because transdata fills the answer
        // with zeros.
        LOG_INFO("Addr:0x%x[0x%x]", static_cast<unsigned>(reg), static_cast<unsigned>(static_cast<uint8_t>(rx.back())));
        usleep(kFramePauseUs);
    }
    return 0;
}

namespace {

// The two start-up sequences differ only in whether a failed step 3 is logged.
template <typename Scanner>
int rgbSequence(Scanner& scanner, int resolution, bool logInitOne)
{
    // Declared outside the attempt loop, so all attempts share one budget. If the first attempt
    // uses three polls and setRgbEn then fails, the second has two left; once none remain, polling
    // is skipped.
    int pollsLeft = kReadyPolls;
    for (int attempt = 0; attempt < kRgbAttempts; ++attempt) {
        // Each failed step goes back to here, so the timing registers are always rewritten between
        // setRgbInit(0) and setRgbInit(1).
        if (scanner.setRgbInit(0) == -1) {
            usleep(kRetryPauseUs);
            LOG_ERROR("setRgbInit");
            continue;
        }
        if (scanner.setForResolution(resolution) == -1) {
            usleep(kRetryPauseUs);
            LOG_ERROR("setForResolution");
            continue;
        }
        if (scanner.setRgbInit(1) == -1) {
            usleep(kRetryPauseUs);
            if (logInitOne) {
                LOG_ERROR("setRgbInit");
            }
            continue;
        }
        while (pollsLeft > 0) {
            const char ready = scanner.getRgbOutReady();
            if ((ready & 0x01) != 0) {
                break;
            }
            --pollsLeft;
            usleep(kRetryPauseUs);
            LOG_ERROR("getRgbOutReady():0x%x", static_cast<unsigned>(static_cast<uint8_t>(ready)));
        }
        // Reached when bit 0 was seen and also when the polls ran out, so a missing ready bit
        // delays the enable but does not prevent it.
        if (scanner.setRgbEn(1) != -1) {
            break;
        }
        usleep(kRetryPauseUs);
        LOG_ERROR("setRgbEn");
    }
    // Runs whether or not the attempts succeeded, which adds at least a second to each sequence.
    scanner.getRgbFpgaDebugStatus();
    return 0;
}

}  // namespace

int ClKeyScan::atStartupRgbSequence(int resolution)
{
    return rgbSequence(*this, resolution, true);
}

int ClKeyScan::afterStartingRgbSequence(int resolution)
{
    return rgbSequence(*this, resolution, false);
}
