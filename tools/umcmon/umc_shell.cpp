// Memory-controller monitor: the shell: prompt, line reader, words and the choice of the chip.
#include "umc_variant.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// Process-wide state of the shell thread.
int g_variant = 0;  // 0 not chosen, 1 tz100a, 2 tz100c
// Indexed by g_variant itself, so slot 0 takes whatever is set before a chip is chosen.
stUmcSettings g_settings[3];
void (*g_deferred)() = nullptr;

bool grow(char** buffer, size_t* capacity, size_t needed)
{
    if (needed <= *capacity) {
        return true;
    }
    // Capacity goes 0, 1, 3, 7, 15; the + 1 is what lets a capacity of 0 grow at all.
    size_t bigger = *capacity;
    while (bigger < needed) {
        bigger = bigger * 2 + 1;
    }
    char* grown = static_cast<char*>(std::realloc(*buffer, bigger));
    // After a failed realloc the old block is still valid, and *buffer still points to it for the
    // caller to free.
    if (grown == nullptr) {
        std::perror("realloc");
        return false;
    }
    *buffer = grown;
    *capacity = bigger;
    return true;
}

}  // namespace

void umc_set_deferred_work(void (*work)())
{
    g_deferred = work;
}

void umc_run_deferred_work()
{
    if (g_deferred != nullptr) {
        g_deferred();
    }
}

// Returns the length with the newline counted, or -1 on an error or at end of input with nothing
// read. The buffer is the caller's to free in each case, after -1 too.
ssize_t umc_read_line(char** buffer, size_t* capacity, int fd)
{
    *buffer = nullptr;
    *capacity = 0;
    size_t length = 0;
    for (;;) {
        // Room for the next byte and its terminator, so the exits below can write '\0' at length.
        if (!grow(buffer, capacity, length + 2)) {
            return -1;
        }
        char byte = 0;
        umc_run_deferred_work();
        if (g_deferred != nullptr) {
            // The timer's signal is let through only while the shell waits for input.
            sigset_t waiting;
            pthread_sigmask(SIG_SETMASK, nullptr, &waiting);
            sigdelset(&waiting, SIGRTMIN);
            struct pollfd input = {fd, POLLIN, 0};
            // ppoll() swaps the mask and waits in one step, so an expiry that came while the
            // signal was blocked ends the wait at once. EINTR goes back to the top, where the
            // deferred work runs before the next wait.
            if (ppoll(&input, 1, nullptr, &waiting) < 0 && errno == EINTR) {
                continue;
            }
        }
        // One byte at a time, since nothing is kept between calls: what follows the newline must
        // stay in fd for the next line.
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("read error");
            (*buffer)[length] = '\0';
            return -1;
        }
        if (got == 0) {
            (*buffer)[length] = '\0';
            // A last line without a newline is still handed over; the next call then returns -1.
            return length == 0 ? -1 : static_cast<ssize_t>(length);
        }
        (*buffer)[length++] = byte;
        if (byte == '\n') {
            (*buffer)[length] = '\0';
            return static_cast<ssize_t>(length);
        }
    }
}

// Cuts the line in place and stores pointers into it, so the line must outlive the words. Only
// spaces separate words.
int umc_split_words(char* line, char** words)
{
    int count = 0;
    char* cursor = line;
    for (;;) {
        while (*cursor == ' ') {
            cursor++;
        }
        if (*cursor == '\0') {
            return count;
        }
        // A further word gives a count one above the limit, while the array holds just the first
        // UMC_MAX_WORDS.
        if (count == UMC_MAX_WORDS) {
            return UMC_MAX_WORDS + 1;
        }
        words[count++] = cursor;
        while (*cursor != ' ' && *cursor != '\0') {
            cursor++;
        }
        if (*cursor == ' ') {
            *cursor++ = '\0';
        }
    }
}

const stUmcVariant& umc_variant()
{
    return g_variant == 2 ? UMC_TZ100C : UMC_TZ100A;
}

stUmcSettings& umc_settings()
{
    return g_settings[g_variant];
}

int umc_dispatch_tz100a(int count, char** words)
{
    return umc_dispatch(count, words);
}

int umc_dispatch_tz100c(int count, char** words)
{
    return umc_dispatch(count, words);
}

void umc_shell_reset()
{
    bandwidth_sampling_reset();
    g_variant = 0;
    for (auto& settings : g_settings) {
        settings = stUmcSettings{};
    }
}

void umc_shell_run(int fd)
{
    // Samples are taken on this thread between reads, never inside a command or its output.
    sigset_t timer;
    sigemptyset(&timer);
    sigaddset(&timer, SIGRTMIN);
    pthread_sigmask(SIG_BLOCK, &timer, nullptr);
    for (;;) {
        std::fputs("$ ", stdout);
        std::fflush(stdout);
        char* line = nullptr;
        size_t capacity = 0;
        if (umc_read_line(&line, &capacity, fd) < 0) {
            std::free(line);
            break;
        }
        // The splitter knows only spaces, so without this the newline would stick to the last word
        // and "exit" would not match.
        for (char* c = line; *c != '\0'; c++) {
            if (*c == '\n') {
                *c = ' ';
            }
        }
        char** words = static_cast<char**>(std::calloc(UMC_MAX_WORDS, sizeof(char*)));
        if (words == nullptr) {
            std::free(line);
            break;
        }
        const int count = umc_split_words(line, words);
        // Tested before the variant, so exit works with no chip chosen. It leaves by break, like
        // the failures above, to reach the shutdown after the loop.
        const bool exitLine = count > 0 && std::strcmp(words[0], "exit") == 0;
        if (!exitLine) {
            umc_run_deferred_work();
            // Until a chip is chosen, other lines and unknown chip names are dropped without a
            // message. Afterwards this same line goes to the dispatcher like any command.
            if (g_variant == 0) {
                if (count == 5 && umc_is(words[0], "umc") && umc_is(words[1], "common") && umc_is(words[2], "set") &&
                    umc_is(words[3], "version")) {
                    if (umc_is(words[4], "tz100a")) {
                        g_variant = 1;
                    } else if (umc_is(words[4], "tz100c")) {
                        g_variant = 2;
                    }
                }
            } else if (count > 0) {
                (g_variant == 1 ? umc_dispatch_tz100a : umc_dispatch_tz100c)(count, words);
            }
        }
        std::free(words);
        std::free(line);
        if (exitLine) {
            break;
        }
    }
    // No sample may run once the window is closed.
    bandwidth_sampling_shutdown();
}
