// Memory-controller monitor: the register window, the periodic timer and the shell that umcmon runs.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>

constexpr uint32_t UMC_WINDOW_BASE = 0x1D010000;
constexpr uint32_t UMC_WINDOW_SIZE = 0x2E100000;
constexpr uint32_t UMC_ACCESS_LIMIT = 0xB83FFFF;  // last offset a register access may reach
constexpr uint32_t UMC_CH_STRIDE = 0x20000;
constexpr int UMC_MAX_WORDS = 256;

// The back end of the register window: offsets into the window, always aligned and in bounds.
class ClUmcRegisters {
public:
    virtual ~ClUmcRegisters() = default;
    // 0, -1 when the device cannot be opened, -2 when it cannot be mapped.
    virtual int open() = 0;
    virtual void close() = 0;
    virtual uint32_t load(uint32_t offset) = 0;
    virtual void store(uint32_t offset, uint32_t value) = 0;
};

// The device's back end: "/dev/mem" mapped from physical address UMC_WINDOW_BASE.
std::unique_ptr<ClUmcRegisters> umc_window_registers();

// Chooses the back end once at start (the window when never called).
void umc_use_registers(std::unique_ptr<ClUmcRegisters> registers);

int umc_window_open();
void umc_window_close();
uint32_t umc_read(uint32_t address);
void umc_write(uint32_t address, uint32_t value);
bool umc_channel_valid(int channel);

using umc_signal_handler = void (*)(int, siginfo_t*, void*);
int umc_timer_start(umc_signal_handler handler, uint32_t interval);
int umc_timer_stop();
long umc_timer_id();

// Reads one line (one byte per read); -1 at end of input, on errors and when memory runs out.
ssize_t umc_read_line(char** buffer, size_t* capacity, int fd);

// Splits at blanks into at most UMC_MAX_WORDS words (the line is cut in place); gives the count,
// or UMC_MAX_WORDS + 1 when the line holds more words than that.
int umc_split_words(char* line, char** words);

// Work deferred from a signal handler to the shell's thread, run between the reads of the
// line reader and before each command.
void umc_set_deferred_work(void (*work)());
void umc_run_deferred_work();

// The shell: prompts, reads lines from fd and runs them until "exit" or the end of input.
void umc_shell_run(int fd);
// Back to the state at start: no chip chosen, every setting initial, sampling stopped.
void umc_shell_reset();
