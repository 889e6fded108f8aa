// Fuzz target of what the still capture and the movie playback read from outside: any bytes as df's output for the
// mount-point and free-space checks (a number or a clean refusal), and as the chosen movie's path (never a file
// outside "/run/sd", never more than the camera's path buffer takes).
#include "mediaPath.h"
#include "playbackMedia.h"

#include "am_path.h"
#include "sandbox_root.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static am::testkit::SandboxRoot root;
    static const bool planted = root.writeFile("/run/sd/DCIM/100_ZUVO/MOV_0001.MP4", "M") &&
                                root.writeFile("/run/sd/DCIM/100_ZUVO/EMPTY.MP4", "") &&
                                root.writeFile("/run/usb/outside.mp4", "U");
    (void)planted;
    static const std::string sdRoot = [] {
        char resolved[PATH_MAX];
        return std::string(realpath(am::devicePath(media_path::kSdRoot).c_str(), resolved)) + "/";
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (const char* mount : {media_path::kSdRoot, media_path::kUsbRoot}) {
        const std::string line = playback_media::mountLine(text, mount);
        if (line.size() > 255 || (!line.empty() && line.size() < 255 && line.back() != '\n')) {
            abort();
        }
        const playback_media::stFREE_SPACE_t free = playback_media::freeSpace(text, mount);
        if ((free.kind == playback_media::eFREE_t::NoLine) != free.line.empty() ||
            free.line != playback_media::dfFieldLine(text, mount, 4)) {
            abort();
        }
        if (free.kind == playback_media::eFREE_t::Number) {
            errno = 0;
            const long value = std::strtol(free.line.c_str(), nullptr, 10);
            if (errno != 0 || value != free.kilobytes) {
                abort();
            }
        } else if (free.kilobytes != 0) {
            abort();
        }
    }

    const playback_media::stPICK_t pick = playback_media::checkCameraPick(media_path::kSdRoot, text);
    if (pick.kind != playback_media::ePICK_t::Missing) {
        char resolved[PATH_MAX];
        if (!playback_media::fitsPathBuffer(text) || realpath(am::devicePath(pick.checkPath).c_str(), resolved) == nullptr ||
            std::string(resolved).compare(0, sdRoot.size(), sdRoot) != 0) {
            abort();
        }
    }
    return 0;
}
