// tabletpen: writes pen tablet reports into the sandbox's tablet input, e.g.
// "tabletpen hover:2000:2084 +20 touch:2000:2084 +20 touch:4000:2084 +20 hover:4000:2084 out".
// Words: hover|touch|side|sidetouch:X:Y (raw coordinates; pen report status 0x10, 0x11, 0x12,
// 0x13), out (status 0x00), key:N (key report), status:B1:B2 (status report), raw:B0:...:B7
// (bytes, 0x.. or decimal); +MS waits; --type 26|27|28 sets the event type of what follows
// (27 by default); --device PATH another device path than "/dev/input/event2".
#include "front_panel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<long> fields(const std::string& word)
{
    std::vector<long> out;
    std::istringstream in(word);
    std::string part;
    std::getline(in, part, ':');
    while (std::getline(in, part, ':')) {
        out.push_back(std::strtol(part.c_str(), nullptr, 0));
    }
    return out;
}

bool report(const std::string& word, uint8_t (&bytes)[8])
{
    const std::string name = word.substr(0, word.find(':'));
    const std::vector<long> f = fields(word);
    const struct {
        const char* name;
        uint8_t status;
    } pens[] = {{"hover", 0x10}, {"touch", 0x11}, {"side", 0x12}, {"sidetouch", 0x13}};
    for (const auto& pen : pens) {
        if (name == pen.name && f.size() == 2) {
            const uint8_t b[8] = {0x10, pen.status, uint8_t(f[0] & 0xFF), uint8_t((f[0] >> 8) & 0xFF),
                                  uint8_t(f[1] & 0xFF), uint8_t((f[1] >> 8) & 0xFF), 0, 0};
            std::copy(b, b + 8, bytes);
            return true;
        }
    }
    if (name == "out" && f.empty()) {
        const uint8_t b[8] = {0x10, 0x00, 0, 0, 0, 0, 0, 0};
        std::copy(b, b + 8, bytes);
        return true;
    }
    if (name == "key" && f.size() == 1) {
        const uint8_t b[8] = {0x11, 0x4B, uint8_t(f[0]), 0, 0, 0, 0, 0};
        std::copy(b, b + 8, bytes);
        return true;
    }
    if (name == "status" && f.size() == 2) {
        const uint8_t b[8] = {0x12, uint8_t(f[0]), uint8_t(f[1]), 0, 0, 0, 0, 0};
        std::copy(b, b + 8, bytes);
        return true;
    }
    if (name == "raw" && f.size() == 8) {
        for (int i = 0; i < 8; ++i) {
            bytes[i] = uint8_t(f[i]);
        }
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tabletpen [--type T] [--device PATH] WORD|+MS ...\n");
        return 2;
    }
    uint16_t type = 27;
    std::string device = "/dev/input/event2";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--type" && i + 1 < argc) {
            type = static_cast<uint16_t>(std::atoi(argv[++i]));
            continue;
        }
        if (arg == "--device" && i + 1 < argc) {
            device = argv[++i];
            continue;
        }
        if (arg[0] == '+') {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str() + 1)));
            continue;
        }
        uint8_t bytes[8] = {};
        if (!report(arg, bytes)) {
            std::fprintf(stderr, "tabletpen: %s is not a report\n", arg.c_str());
            return 2;
        }
        if (!am::testkit::writeTabletReport(bytes, type, device)) {
            std::fprintf(stderr, "tabletpen: cannot write to %s\n", device.c_str());
            return 1;
        }
    }
    return 0;
}
