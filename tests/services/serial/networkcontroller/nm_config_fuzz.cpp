// Fuzz target: the keyfile reader on any file a user could leave, and the writer's text read back.
#include "ClNMConfig.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Sets the log variables before any ClNMConfig exists, because textOf calls scratch() first.
// mkstemp fills in the X's in place, so path must be a writable array, and textOf later reopens
// the file by that name.
std::string scratchFile()
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    unsetenv("AM_CAMERA_ROOT");
    char path[] = "/tmp/nm-config-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

const std::string& scratch()
{
    // Initialised on first use, so each input reuses one file. The exit handler is registered
    // after path is built and exit work runs in reverse order, so the removal still finds a live
    // string.
    static const std::string path = scratchFile();
    static const bool removedAtExit = std::atexit([] { std::remove(scratch().c_str()); }) == 0;
    (void)removedAtExit;
    return path;
}

std::string textOf(const std::string& content)
{
    FILE* file = std::fopen(scratch().c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return ClNMConfig(scratch()).text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string first = textOf(content);
    // textOf(content) left the raw input in the scratch file, so this object loads the input
    // itself, not rewritten text.
    ClNMConfig loaded(scratch());
    loaded.getAddressIpv4();
    loaded.getGatewayIpv4();
    loaded.getDnsIpv4();
    loaded.setAddressIpv4("192.0.2.1/24");
    loaded.setGatewayIpv4("192.0.2.254");
    loaded.setDnsIpv4({"192.0.2.53", "192.0.2.54"});
    loaded.text();

    // What the writer produced reads back to the same file.
    const std::string second = textOf(first);
    const std::string third = textOf(second);
    if (second != third) {
        std::abort();
    }
    return 0;
}
