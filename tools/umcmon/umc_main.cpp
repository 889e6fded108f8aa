// Memory-controller monitor umcmon: chooses the register back end, opens the window and runs the shell.
#include "umc.h"

#include "am_path.h"
#include "umc_regmodel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main()
{
    // The register model stands in for the controller only inside a sandbox root.
    const char* model = std::getenv("UMCMON_REGISTER_MODEL");
    if (model != nullptr && *model != '\0') {
        if (am::deviceRoot().empty()) {
            std::fprintf(stderr, "ERROR:UMCMON_REGISTER_MODEL is refused outside a sandbox root.\n");
            return 1;
        }
        umc_use_registers(umc_register_model(am::devicePath(model)));
    }
    if (umc_window_open() != 0) {
        std::printf("mmap failed\n");
    }
    umc_shell_run(0);
    umc_window_close();
    return 0;
}
