// Fuzz target: any signature, source path and message give one bounded line.
#include "am_log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every line is built in full and written, to a sink that never fills.
    setenv("AM_CAMERA_LOG_LEVEL", "debug", 1);
    setenv("AM_CAMERA_LOG_TARGET", "file:/dev/null", 1);
    setenv("AM_CAMERA_LOG_TIMESTAMP", "on", 1);
    return 0;
}

// Input: signature, "\n", path, "\n", message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\n');
    const size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
    const std::string signature = input.substr(0, first);
    const std::string path = first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
    const std::string message = second == std::string::npos ? "" : input.substr(second + 1);
    logDebug(signature.c_str(), path.c_str(), static_cast<int>(size), "%s", message.c_str());
    logError(signature.c_str(), path.c_str(), -1, "%s\n", message.c_str());
    return 0;
}
