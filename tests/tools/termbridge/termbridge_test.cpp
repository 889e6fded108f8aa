// termbridge between a socat pty pair and the terminal area in the sandbox's "/dev/mem", the test playing the RTOS.
#include "term_rings.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace termbridge;
using am::testkit::ChildProcess;
using am::testkit::waitUntil;

// Each property holds the address of a cell in physical memory, and the cell holds the value.
// term-io-addr gives 0x4E000100, and the word there gives the area at 0x4E100000.
constexpr uint32_t kAddrCell = 0x4E000100u;
constexpr uint32_t kSizeCell = 0x4E000104u;
constexpr uint32_t kArea = 0x4E100000u;
constexpr uint32_t kDefaultArea = 0x4FE90050u;
constexpr off_t kMemorySize = 0x50000000;

// Device-tree properties store numbers with the high byte first: 0x4E000100 becomes 4E 00 01 00.
// The cells in memory are written by putWord() in the host's own order instead.
std::string bigEndian(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// The bridge sits between two things the test controls: the area, mapped from the same file the
// bridge opens as /dev/mem, and the far end of a pty pair, where the test is the terminal's user.
// Text goes from rtosPrints() to hostReads(), and from type() to inputRing().
class Termbridge : public am::testkit::SandboxTest {
protected:
    void SetUp() override
    {
        mem_ = ::open(sandbox.hostPath("/dev/mem").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(mem_, 0);
        // The file must reach past both areas, because touching a mapping beyond the end of its
        // file raises SIGBUS. It stays sparse, so its size costs little disk space.
        ASSERT_EQ(::ftruncate(mem_, kMemorySize), 0);
        ASSERT_TRUE(sandbox.writeFile("/proc/device-tree/shared_commem/term-io-addr", bigEndian(kAddrCell)));
        ASSERT_TRUE(sandbox.writeFile("/proc/device-tree/shared_commem/term-io-size", bigEndian(kSizeCell)));
        putWord(kAddrCell, kArea);
        putWord(kSizeCell, kAreaSize);

        socat_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "socat", "pty,raw,echo=0,link=" + sandbox.hostPath("/dev/ttyGS0"),
            "pty,raw,echo=0,link=" + sandbox.hostPath("/tmp/host")});
        ASSERT_TRUE(socat_->start()) << socat_->error();
        // socat makes the links some time after it starts, and opening or passing on a path before
        // that would fail.
        ASSERT_TRUE(waitUntil([&] { return sandbox.exists("/dev/ttyGS0") && sandbox.exists("/tmp/host"); }));
        host_ = ::open(sandbox.hostPath("/tmp/host").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(host_, 0);
    }

    void TearDown() override
    {
        // The bridge goes first, while the terminal and the memory it works on are still there.
        bridge_.reset();
        if (area_ != nullptr) {
            ::munmap(areaBase_, areaLength_);
        }
        ::close(host_);
        socat_.reset();
        ::close(mem_);
    }

    void putWord(uint32_t addr, uint32_t v) { ASSERT_EQ(::pwrite(mem_, &v, 4, addr), 4); }

    // The area as the RTOS sees it.
    uint8_t* area(uint32_t addr = kArea)
    {
        // Only the first call maps; later calls return that same area whatever address they pass.
        // A test that needs another area must name it in its first call.
        if (area_ == nullptr) {
            // mmap takes only page-aligned offsets. For the default area 0x4FE90050 the mapping
            // starts at 0x4FE90000 and the pointer is moved on by 0x50.
            const uint32_t page = addr & ~0xFFFu;
            areaLength_ = kAreaSize + (addr - page);
            areaBase_ = ::mmap(nullptr, areaLength_, PROT_READ | PROT_WRITE, MAP_SHARED, mem_, page);
            EXPECT_NE(areaBase_, MAP_FAILED);
            area_ = static_cast<uint8_t*>(areaBase_) + (addr - page);
        }
        return area_;
    }

    void startBridge(uint32_t addr = kArea)
    {
        // Cleared first, so that the 1 awaited below can only come from the bridge started here.
        storeWord(area(addr), kActive, 0);
        bridge_ = std::make_unique<ChildProcess>(std::vector<std::string>{AM_TERMBRIDGE_PATH, "t=/dev/ttyGS0"});
        ASSERT_TRUE(bridge_->start());
        ASSERT_TRUE(waitUntil([&] { return loadWord(area_, kActive) == 1; })) << bridge_->stdoutText();
    }

    // The RTOS prints: bytes into the output ring from its write index on.
    void rtosPrints(const std::string& text)
    {
        // The read index is not looked at, so the caller must keep the text within the free part
        // of the ring.
        uint32_t write = loadWord(area_, kOutWrite);
        for (const char c : text) {
            area_[kOutRing + write] = static_cast<uint8_t>(c);
            write = (write + 1) % kRingSize;
        }
        // Published last: the bridge may read up to this index as soon as it changes.
        storeWord(area_, kOutWrite, write);
    }

    void type(const std::string& text) { ASSERT_EQ(::write(host_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

    // What the terminal's user sees, once length bytes came or the time is up.
    std::string hostReads(size_t length, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + timeout;
        // The result can be longer than asked, because a read takes whatever is there. Comparing
        // it with the expected text then shows the surplus too.
        while (got.size() < length && std::chrono::steady_clock::now() < end) {
            pollfd p{host_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[4096];
                const ssize_t n = ::read(host_, buf, sizeof buf);
                if (n > 0) {
                    got.append(buf, static_cast<size_t>(n));
                }
            }
        }
        return got;
    }

    // Does not wrap: from + length has to stay within the ring.
    std::string inputRing(uint32_t from, uint32_t length) const
    {
        return std::string(reinterpret_cast<const char*>(area_ + kInRing + from), length);
    }

    int mem_ = -1;
    int host_ = -1;
    void* areaBase_ = nullptr;
    size_t areaLength_ = 0;
    uint8_t* area_ = nullptr;
    std::unique_ptr<ChildProcess> socat_;
    std::unique_ptr<ChildProcess> bridge_;
};

TEST_F(Termbridge, RtosOutputReachesTheTerminalAcrossTheRingsEnd)
{
    area();
    // Equal indices make an empty ring, here standing on its last cell, so the second byte printed
    // has to wrap.
    storeWord(area_, kOutWrite, kRingSize - 1);
    storeWord(area_, kOutRead, kRingSize - 1);
    startBridge();
    rtosPrints("AB");  // at 102399 and 0
    EXPECT_EQ(hostReads(2), "AB");
    // (102399 + 2) % 102400 = 1, so both bytes were consumed and the index wrapped.
    EXPECT_TRUE(waitUntil([&] { return loadWord(area_, kOutRead) == 1; }));
    const std::string text = "U-Boot> help\r\n" + std::string(3000, 'x');
    rtosPrints(text);
    EXPECT_EQ(hostReads(text.size()), text);
}

TEST_F(Termbridge, TypedLinesReachTheInputRingWhole)
{
    startBridge();
    EXPECT_EQ(loadWord(area_, kInWrite), 0u);
    type("ls\r -l");
    // The carriage return is dropped. Waiting for the echo proves that the characters were
    // handled, so the zero index checked next is not just a bridge that has yet to read them.
    EXPECT_TRUE(bridge_->waitForStdout("ls -l"));
    EXPECT_EQ(loadWord(area_, kInWrite), 0u);  // nothing before the line end
    type("\n");
    ASSERT_TRUE(waitUntil([&] { return loadWord(area_, kInWrite) == 6; }));
    EXPECT_EQ(inputRing(0, 6), "ls -l\n");

    // Backspace on an empty line writes nothing; on a character it rubs it out.
    type("\x08" "ab\x7f" "c\x08" "d\n");
    // The first line took 6 bytes and "ad" with its line end takes 3, so the index is 9.
    ASSERT_TRUE(waitUntil([&] { return loadWord(area_, kInWrite) == 9; }));
    EXPECT_EQ(inputRing(6, 3), "ad\n");
    EXPECT_TRUE(bridge_->waitForStdout("ls -l\nab\b \bc\b \bd\n"));

    // 1500 characters: the first 1022 and the line end.
    type(std::string(1000, 'a') + std::string(500, 'b') + "\n");
    ASSERT_TRUE(waitUntil([&] { return loadWord(area_, kInWrite) == 9 + 1023; }));
    EXPECT_EQ(inputRing(9, 1023), std::string(1000, 'a') + std::string(22, 'b') + "\n");
}

TEST_F(Termbridge, CloseLineEndsTheBridgeAndRestoresTheTerminal)
{
    const int tty = ::open(sandbox.hostPath("/dev/ttyGS0").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(tty, &before), 0);
    // Sets values that differ from those the bridge uses, so that both its change and the
    // restoring can be seen. socat had set this terminal to raw, without ICANON.
    before.c_lflag |= ICANON;
    before.c_cc[VMIN] = 1;
    before.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(tty, TCSANOW, &before), 0);

    startBridge();
    termios during{};
    // Read right after startBridge(), so the terminal has to be set up before the bridge raises
    // kActive.
    ASSERT_EQ(tcgetattr(tty, &during), 0);
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
    EXPECT_EQ(during.c_cc[VTIME], 1);

    type("close termbridge\n");
    ASSERT_TRUE(bridge_->waitForExit());
    EXPECT_EQ(bridge_->exitStatus(), 0);
    EXPECT_EQ(hostReads(1), "\n");
    EXPECT_EQ(loadWord(area_, kActive), 0u);
    EXPECT_EQ(loadWord(area_, kInWrite), 0u);  // the close line never reached the RTOS
    termios after{};
    ASSERT_EQ(tcgetattr(tty, &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_EQ(after.c_cc[VMIN], 1);
    EXPECT_EQ(after.c_cc[VTIME], 0);
    ::close(tty);
}

TEST_F(Termbridge, InterruptEndsItToo)
{
    startBridge();
    ASSERT_TRUE(bridge_->signal(SIGINT));
    ASSERT_TRUE(bridge_->waitForExit());
    EXPECT_EQ(bridge_->exitStatus(), 0);
    // The signal must take the orderly way out, with status 0 and the flag cleared, as the close
    // line does.
    EXPECT_EQ(loadWord(area_, kActive), 0u);
}

TEST_F(Termbridge, MissingPropertiesGiveTheDefaults)
{
    ASSERT_TRUE(sandbox.remove("/proc/device-tree/shared_commem/term-io-addr"));
    ASSERT_TRUE(sandbox.remove("/proc/device-tree/shared_commem/term-io-size"));
    startBridge(kDefaultArea);
    // Said once, as a line of its own.
    EXPECT_TRUE(bridge_->waitForStdout("shared memory value get error\n"));
    // Two properties are missing but the whole output is a single line. The wait above keeps this
    // from comparing too early.
    EXPECT_EQ(bridge_->stdoutText(), "shared memory value get error\n");
    rtosPrints("ok");
    EXPECT_EQ(hostReads(2), "ok");
}

TEST_F(Termbridge, OneMissingPropertyIsSaidOnceAndTheOtherUsed)
{
    ASSERT_TRUE(sandbox.remove("/proc/device-tree/shared_commem/term-io-size"));
    // The default argument maps kArea, so the bridge can raise the flag there only if it used the
    // address property that is left.
    startBridge();
    EXPECT_TRUE(bridge_->waitForStdout("shared memory value get error\n"));
    EXPECT_EQ(bridge_->stdoutText(), "shared memory value get error\n");
    rtosPrints("ok");
    EXPECT_EQ(hostReads(2), "ok");
}

TEST_F(Termbridge, RefusalsAndUsage)
{
    const std::string usage =
        "version 1.0\nUsage:\n  ttybridge [t=TTY]\n  t=TTY        : tty path (TTY=Full path) \n\n"
        "  The RTOS connection is closed when you input \"close termbridge\".\n\nExample:\n"
        "  ttybridge t=/dev/ttyGS0\n";
    std::string out;
    EXPECT_EQ(am::testkit::runToEnd({AM_TERMBRIDGE_PATH}, &out), 0);
    EXPECT_EQ(out, usage);
    EXPECT_EQ(am::testkit::runToEnd({AM_TERMBRIDGE_PATH, "--help", "t=/dev/ttyGS0"}, &out), 0);
    EXPECT_EQ(out, usage);
    // The unknown argument "x" is passed over; the run fails only at the terminal path.
    EXPECT_EQ(am::testkit::runToEnd({AM_TERMBRIDGE_PATH, "x", "t=/dev/ttyNone"}, &out), 1);
    EXPECT_EQ(out, "main: failed to open /dev/ttyNone ");
    // One byte too small, to test the exact limit.
    putWord(kSizeCell, kAreaSize - 1);
    EXPECT_EQ(am::testkit::runToEnd({AM_TERMBRIDGE_PATH, "t=/dev/ttyGS0"}, &out), 1);
    EXPECT_EQ(out, "terminal area size 204819 is below 204820\n");
    ASSERT_TRUE(sandbox.remove("/dev/mem"));
    EXPECT_EQ(am::testkit::runToEnd({AM_TERMBRIDGE_PATH, "t=/dev/ttyGS0"}, &out), 1);
}

}  // namespace
