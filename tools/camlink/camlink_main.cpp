// Camera-link command tool camlink: sends one named command to the RTOS and prints the four result words.
#include "camlink_commands.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace camlinktool;
    installSignalHandlers();
    stCOMMAND_t command{};
    switch (readCamlinkCommandLine(argc, argv, command)) {
    case COMMAND_LINE_USAGE:
        printCamlinkUsage();
        return 0;
    case COMMAND_LINE_UNKNOWN_NAME:
        std::puts("Command strings error.");
        std::puts("");
        printCamlinkUsage();
        return 0;
    case COMMAND_LINE_OK:
        break;
    }
    runExchange(command, argv[1]);
    return 0;
}
