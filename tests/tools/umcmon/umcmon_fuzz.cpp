// Fuzz target: any bytes as umcmon's standard input, through the line reader, the words and both chips'
// dispatchers, on the register model (which stops the run at any access outside the window).
#include "umc.h"
#include "umc_regmodel.h"

#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        // The tool's own output goes nowhere; the fuzzer's and the sanitizers' reports still reach fd 2.
        stdout = std::fopen("/dev/null", "w");
        stderr = std::fopen("/dev/null", "w");
        return stdout != nullptr && stderr != nullptr;
    }();
    if (!quiet || size == 0) {
        return 0;
    }
    umc_shell_reset();
    umc_use_registers(std::make_unique<ClUmcRegisterModel>(stUmcModelConfig{}, ""));
    umc_window_open();

    // The first byte chooses the chip, or leaves the choice to the input.
    std::string input;
    if ((data[0] & 3) == 1) {
        input = "umc common set version tz100a\n";
    } else if ((data[0] & 3) == 2) {
        input = "umc common set version tz100c\n";
    }
    input.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int fd = memfd_create("umcmon-input", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()) && lseek(fd, 0, SEEK_SET) == 0) {
        umc_shell_run(fd);
    }
    close(fd);
    umc_window_close();
    umc_shell_reset();
    return 0;
}
