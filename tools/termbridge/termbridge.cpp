// termbridge: joins a Linux terminal to the RTOS console through the two rings of the shared terminal area.
#include "physmem_tool.h"
#include "term_rings.h"

#include "am_path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace termbridge;

// Runs two loops over the shared area: a thread polls the output ring and writes its bytes to the
// terminal, while the main thread edits a line from the terminal and puts it into the input ring
// when Enter ends it. main maps the area, switches the terminal to unbuffered input, builds both
// rings and then sets the active word. g_stop, set by SIGINT or the close line, ends both loops.
// Shutdown joins the thread before the active word is cleared and the terminal settings return.
constexpr uint32_t kDefaultAreaAddress = 0x4FE90050u;
constexpr size_t kLineMax = 1022;  // characters of a line, its line end not counted
constexpr size_t kPathMax = 255;
constexpr useconds_t kIdleSleepUs = 40000;
constexpr const char* kCloseLine = "close termbridge";

volatile sig_atomic_t g_stop = 0;

void onInterrupt(int)
{
    g_stop = 1;
}

void usage()
{
    std::printf("version 1.0\n"
                "Usage:\n"
                "  ttybridge [t=TTY]\n"
                "  t=TTY        : tty path (TTY=Full path) \n"
                "\n"
                "  The RTOS connection is closed when you input \"%s\".\n"
                "\n"
                "Example:\n"
                "  ttybridge t=/dev/ttyGS0\n",
                kCloseLine);
}

// A value the device tree names; 0 when its property cannot be read.
uint32_t sharedValue(int memFd, const char* property, bool* failed)
{
    uint32_t value = 0;
    if (physmem::readSharedWord(memFd, property, &value) != physmem::SHARED_WORD_OK) {
        *failed = true;
        return 0;
    }
    return value;
}

// main keeps this object and the ring on its own stack, so both must outlive the thread; the join
// in main sees to that.
struct stOUTPUT_t {
    ClOutputRing* ring;
    int terminal;
};

// RTOS to terminal, one byte per write.
void* outputThread(void* arg)
{
    auto* out = static_cast<stOUTPUT_t*>(arg);
    while (g_stop == 0) {
        if (out->ring->empty()) {
            ::usleep(kIdleSleepUs);
            continue;
        }
        const uint8_t byte = out->ring->take();
        if (out->terminal >= 0) {
            (void)::write(out->terminal, &byte, 1);
        }
    }
    return nullptr;
}

bool startOutputThread(pthread_t* thread, stOUTPUT_t* out)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // By default a new thread inherits its creator's scheduling, and the policy and priority set
    // below would be ignored.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_attr_setschedparam(&attr, &param);
    int rc = pthread_create(thread, &attr, outputThread, out);
    pthread_attr_destroy(&attr);
    if (rc == EPERM) {
        // Without the right to real-time scheduling the thread runs at the normal policy.
        rc = pthread_create(thread, nullptr, outputThread, out);
    }
    if (rc == 0) {
        pthread_setname_np(*thread, "term-output");
    }
    return rc == 0;
}

void echo(const char* text, size_t length)
{
    (void)::write(STDOUT_FILENO, text, length);
}

// Terminal to RTOS: whole lines only.
void inputLoop(ClInputRing& ring, int terminal)
{
    std::string line;
    while (g_stop == 0) {
        if (ring.full()) {
            ::usleep(kIdleSleepUs);
            continue;
        }
        char c = 0;
        // With VMIN 0 and VTIME 1 a quiet terminal returns 0 after about 0.1 s, so g_stop is
        // looked at again even when nobody types.
        const ssize_t n = terminal >= 0 ? ::read(terminal, &c, 1) : -1;
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            ::usleep(kIdleSleepUs);  // a terminal that hung up
        }
        if (n != 1) {
            continue;
        }
        // Where char is signed, bytes from 0x80 up are negative; the c >= 0 test keeps them, and
        // so UTF-8 text, out of the control range.
        const bool control = (c >= 0 && c < 0x20) || c == 0x7F;
        // Once the line holds 1022 characters, further ones match no branch below and are dropped
        // without echo; backspace and Enter still work.
        if (!control && line.size() < kLineMax) {
            line += c;
            echo(&c, 1);
            continue;
        }
        if (c == 0x08 || c == 0x7F) {
            if (!line.empty()) {
                line.pop_back();
                echo("\b \b", 3);
            }
        } else if (c == '\n') {
            // The close line must match in full and is not passed to the RTOS.
            if (line == kCloseLine) {
                (void)::write(terminal, "\n", 1);
                g_stop = 1;
                return;
            }
            line += '\n';
            echo("\n", 1);
            for (const char byte : line) {
                // A line can be longer than the room left, so each byte waits for the RTOS to
                // read; testing g_stop here lets SIGINT end the wait when nothing is being read.
                while (ring.full() && g_stop == 0) {
                    ::usleep(kIdleSleepUs);
                }
                if (g_stop != 0) {
                    return;
                }
                ring.put(static_cast<uint8_t>(byte));
            }
            line.clear();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string terminalPath;
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        usage();
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "t=", 2) == 0) {
            terminalPath.assign(argv[i] + 2, std::min(std::strlen(argv[i] + 2), kPathMax));
        }
    }
    if (terminalPath.empty()) {
        usage();
        return 0;
    }

    const int mem = ::open(am::devicePath(kMemDevice).c_str(), O_RDWR | O_CLOEXEC);
    if (mem < 0) {
        std::perror(kMemDevice);
        return 1;
    }
    // Both properties are missing together where there is no device tree: one message for the two.
    bool unread = false;
    uint32_t address = sharedValue(mem, physmem::kTermIoAddrProperty, &unread);
    uint32_t size = sharedValue(mem, physmem::kTermIoSizeProperty, &unread);
    if (unread) {
        std::printf("shared memory value get error\n");
        std::fflush(stdout);
    }
    // 0 stands for a property that could not be read or that holds 0; either way the built-in
    // value takes over, so the tool still runs without a device tree.
    address = address != 0 ? address : kDefaultAreaAddress;
    size = size != 0 ? size : kAreaSize;
    if (size < kAreaSize) {
        // The rings need the whole area: a smaller one would send us past its end.
        std::printf("terminal area size %u is below %u\n", size, kAreaSize);
        ::close(mem);
        return 1;
    }
    physmem::ClPhysMapping mapping(mem, address, size);
    if (!mapping.ok()) {
        std::printf("terminal area mmap error %s\n", std::strerror(errno));
        ::close(mem);
        return 1;
    }
    uint8_t* area = mapping.data();

    int status = 0;
    struct sigaction action{};
    action.sa_handler = onInterrupt;
    // The first SIGINT asks for an orderly end; the handler is then reset, so a second one ends
    // the process by the default action.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, nullptr) != 0) {
        std::printf("Error: sigaction() %s\n", std::strerror(errno));
        status = -1;
    }

    const int terminal = ::open(am::devicePath(terminalPath).c_str(), O_RDWR | O_SYNC | O_NOCTTY | O_CLOEXEC);
    termios saved{};
    if (terminal < 0) {
        std::printf("%s: failed to open %s ", "main", terminalPath.c_str());
        std::fflush(stdout);
        ::close(mem);
        return 1;
    }
    const bool haveSettings = tcgetattr(terminal, &saved) == 0;
    if (haveSettings) {
        termios raw = saved;
        // Only line buffering and the driver's echo go off; input translation stays, so Enter
        // arrives as a newline only where the terminal already maps it.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        tcsetattr(terminal, TCSANOW, &raw);
    }

    ClOutputRing output(area);
    ClInputRing input(area);
    stOUTPUT_t out{&output, terminal};
    pthread_t thread{};
    const bool threadRunning = startOutputThread(&thread, &out);

    // Set only after the constructors have put the bridge's ring indices in order.
    storeWord(area, kActive, 1);
    inputLoop(input, terminal);

    if (threadRunning) {
        // usleep and write are cancellation points, so a thread that is asleep or blocked in a
        // write still ends and the join does not hang on a stalled terminal.
        pthread_cancel(thread);
        pthread_join(thread, nullptr);
    }
    storeWord(area, kActive, 0);
    if (haveSettings) {
        tcsetattr(terminal, TCSANOW, &saved);
    }
    ::close(terminal);
    ::close(mem);
    return status;
}
