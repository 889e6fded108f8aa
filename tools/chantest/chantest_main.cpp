// ZODO channel test tool chantest: sends a file as one message on a channel, or receives one message into a file.
#include "chantest_words.h"

#include "am_path.h"
#include "cmfwk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace chantest;

// Set by a receive or completion callback, or by SIGINT; polled by the waits.
std::atomic<bool> g_done{false};

// Receive state, touched only by the library's receive thread once the callback is set,
// and by main after the wait.
int g_outFd = -1;
// Bytes delivered for the message being received, counted from the opening of its file.
long g_received = 0;
std::string g_outPath;

void onSigint(int)
{
    g_done.store(true);
}

// Polls every 100 ms without a time limit: when no callback comes, only SIGINT ends the wait.
void waitDone()
{
    while (!g_done.load()) {
        ::usleep(100 * 1000);
    }
}

void printCallbackLine(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total)
{
    std::printf("[callback] ZODO#%d: pdata=0x%08x length=%d cont=%d total_length=%d \n", handle,
                static_cast<unsigned>(data), static_cast<int>(length), static_cast<int>(cont), static_cast<int>(total));
    std::fflush(stdout);
}

// Completion of an asynchronous send. Any call counts as the end, whatever cont says, and releases
// the waitDone of send_test.
void sendCallback(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total)
{
    printCallbackLine(handle, data, length, cont, total);
    g_done.store(true);
}

// Called once for each piece of a message. The first piece opens the file, a nonzero cont
// announces more, and the piece with cont 0 closes the file, checks the size and ends the wait.
void recv_callback(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total)
{
    printCallbackLine(handle, data, length, cont, total);
    if (g_outFd < 0) {
        // Run as root with a path the user names: never follow a link, never leave it writable by all.
        g_outFd = ::open(am::devicePath(g_outPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         0644);
        g_received = 0;
        if (g_outFd < 0) {
            std::printf("[ERROR]%s: failed to open %s \n", "recv_callback", g_outPath.c_str());
            std::fflush(stdout);
            return;
        }
    }
    const ssize_t written = ::write(g_outFd, reinterpret_cast<const void*>(data), length);
    if (written < 0 || static_cast<uint32_t>(written) < length) {
        std::printf("[ERROR]%s: failed to write %s \n", "recv_callback", g_outPath.c_str());
    }
    // Adds what was delivered, not what write took, because the sum is compared with the message's
    // total and not with the file.
    g_received += length;
    if (cont != 0) {
        std::fflush(stdout);
        return;
    }
    ::close(g_outFd);
    // Marks the file as closed, so that main does not close it a second time.
    g_outFd = -1;
    // Pieces of 1000, 1000 and 500 bytes must meet a total of 2500; a difference is reported, but
    // the file is kept and the wait still ends.
    if (g_received != static_cast<long>(total)) {
        std::printf("[ERROR]ZODO#%d: failed to reassemble data. Only %ld/%d bytes received \n", handle, g_received,
                    static_cast<int>(total));
    }
    std::fflush(stdout);
    g_done.store(true);
}

// Maps the file and hands the mapping, or its copy in shared memory, to the channel o.num times.
// Failures print a line or just end the sending; nothing is returned to main.
void send_test(uint8_t handle, const stOPTIONS_t& o)
{
    const int fd = ::open(am::devicePath(o.path).c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    struct stat st {};
    void* file = MAP_FAILED;
    // mmap refuses a length of 0, so an empty file ends in the same error line as one that cannot
    // be opened.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        file = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    }
    if (file == MAP_FAILED) {
        std::printf("[ERROR]%s: failed to open %s \n", "send_test", o.path.c_str());
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    const uint32_t length = static_cast<uint32_t>(st.st_size);
    const void* data = file;
    bool ready = true;
    // A nonzero address is physical: it is translated first, the file is copied there, and the
    // send then names the shared memory instead of the mapping.
    if (o.shm != 0) {
        const uintptr_t shared = CM_MM_phys_to_virt(o.shm);
        if (shared == CM_MM_INVALID_ADDR) {
            std::printf("[ERROR]%s: failed to access to 0x%08x \n", "send_test", o.shm);
            // No early return here, since the mapping and the descriptor must still be released
            // below.
            ready = false;
        } else {
            std::memcpy(reinterpret_cast<void*>(shared), file, length);
            data = reinterpret_cast<const void*>(shared);
        }
    }
    // Only asynchronous sends need the callback; without it waitDone would have nothing to wait
    // for, so a failure here sends nothing.
    if (ready && o.sync == 0 && CM_ZODO_SetReceiverCB(handle, sendCallback) != 0) {
        ready = false;
    }
    for (long i = 0; ready && i < o.num; ++i) {
        // Cleared before the send, because the callback may run before CM_ZODO_Send returns;
        // clearing afterwards could erase its mark and leave waitDone hanging.
        g_done.store(false);
        std::printf("CM_ZODO_Send: id=%d pdata=0x%08x(0x%08x) length=%d sync=%d \n", handle,
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), o.shm, static_cast<int>(length), o.sync);
        std::fflush(stdout);
        if (CM_ZODO_Send(handle, data, length, o.sync) != 0) {
            break;
        }
        // The next round, and the unmapping after the last one, must not start while the channel
        // may still be reading the data.
        if (o.sync == 0) {
            waitDone();
        }
    }
    std::fflush(stdout);
    ::munmap(file, static_cast<size_t>(st.st_size));
    ::close(fd);
}

void recv_test(uint8_t handle, const stOPTIONS_t& o)
{
    // Set before the callback is registered, as the first piece can arrive at once and opens this
    // path.
    g_outPath = o.path;
    if (CM_ZODO_SetReceiverCB(handle, recv_callback) != 0) {
        return;
    }
    waitDone();
}

}  // namespace

int main(int argc, char** argv)
{
    const stOPTIONS_t options = parseWords(argc, argv);
    if (!runnable(options)) {
        printUsage();
        return 0;
    }
    struct sigaction sa {};
    sa.sa_handler = onSigint;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);

    uint8_t handle = CM_ZODO_INVALID_HANDLE;
    // The one failure that gives exit status 1; the usage text and troubles during the transfer
    // end with 0.
    if (CM_ZODO_Open(static_cast<int>(options.id), &handle) != 0) {
        return 1;
    }
    if (options.direction == DIRECTION_SEND) {
        send_test(handle, options);
    } else {
        recv_test(handle, options);
    }
    // The callback is taken off before g_outFd is looked at, since recv_callback uses the same
    // descriptor.
    CM_ZODO_SetReceiverCB(handle, nullptr);
    // Still open when SIGINT ended the wait between two pieces of a message.
    if (g_outFd >= 0) {
        ::close(g_outFd);
        g_outFd = -1;
    }
    CM_ZODO_Close(handle);
    return 0;
}
