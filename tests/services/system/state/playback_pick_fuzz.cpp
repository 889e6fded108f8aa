// Fuzz target of the playback pick check: any bytes as the SD path; a file found is below "/run/sd", else refused.
#include "mediaPath.h"
#include "playbackMedia.h"

#include "am_path.h"
#include "sandbox_root.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static am::testkit::SandboxRoot root;
    static const bool planted = root.writeFile("/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", "J") &&
                                root.writeFile("/run/sd/DCIM/100_ZUVO/EMPTY.JPG", "") &&
                                root.writeFile("/run/usb/outside.jpg", "U");
    (void)planted;
    static const std::string sdRoot = [] {
        char resolved[PATH_MAX];
        return std::string(realpath(am::devicePath(media_path::kSdRoot).c_str(), resolved)) + "/";
    }();
    const std::string path(reinterpret_cast<const char*>(data), size);
    const playback_media::stPICK_t pick = playback_media::checkPick(media_path::kSdRoot, path);
    if (pick.checkPath.compare(0, 8, "/run/sd/") != 0 || pick.directory + "/" + pick.name != pick.checkPath) {
        abort();
    }
    if (pick.kind != playback_media::ePICK_t::Missing) {
        char resolved[PATH_MAX];
        if (realpath(am::devicePath(pick.checkPath).c_str(), resolved) == nullptr ||
            std::string(resolved).compare(0, sdRoot.size(), sdRoot) != 0) {
            abort();
        }
    }
    return 0;
}
