// keypress: writes key records into the sandbox's key input, e.g. "keypress 48:0 +100 48:1"
// (press key 48, wait 100 ms, release it). Values: 0 down, 1 up, 32 repeat.
#include "front_panel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

// Acts on each argument as it is read, from left to right, so a bad one ends the run with the
// records before it already written. Exit status 2 means a malformed command line, 1 a record that
// could not be written.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: keypress CODE:VALUE|+MS ...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg[0] == '+') {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str() + 1)));
            continue;
        }
        const auto colon = arg.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "keypress: %s is not CODE:VALUE\n", arg.c_str());
            return 2;
        }
        // "48:32" splits at its first colon into code 48 and value 32.
        const int code = std::atoi(arg.substr(0, colon).c_str());
        const int value = std::atoi(arg.substr(colon + 1).c_str());
        if (!am::testkit::writeKeyRecord(static_cast<uint16_t>(code), value)) {
            std::fprintf(stderr, "keypress: cannot write to the key input\n");
            return 1;
        }
    }
    return 0;
}
