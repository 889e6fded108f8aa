// Fuzz target: any kernel-log text through the USB speed decision.
#include "ClConfFileReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string log(reinterpret_cast<const char*>(data), size);
    const std::string lines = ClConfFileReader::usbSpeedLines(log);
    // Every kept line holds the word and ends with its line feed.
    size_t start = 0;
    while (start < lines.size()) {
        const size_t end = lines.find('\n', start);
        if (end == std::string::npos || lines.substr(start, end - start).find("speed") == std::string::npos) {
            std::abort();
        }
        start = end + 1;
    }
    if (lines.empty() != (log.find("speed") == std::string::npos)) {
        std::abort();
    }
    std::string last;
    const QByteArray word = ClConfFileReader::usbSpeedWord(lines, &last);
    const bool super = last.find("super-speed") != std::string::npos;
    const bool high = last.find("high-speed") != std::string::npos;
    if (word != (super ? "USB3.0" : high ? "USB2.0" : "") || last.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}
