// Fuzz target of the playback pick checks: any bytes as the SD path and as the USB path; a file found is
// below its medium ("/run/sd", "/run/usb"), else refused.
#include "mediaPath.h"
#include "playbackMedia.h"

#include "am_path.h"
#include "sandbox_root.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Both pick checks get the same input, and a broken promise ends in abort(), which the fuzzer
// reports as a crash. The sandbox is static, so its files are planted once and serve all inputs of
// the process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static am::testkit::SandboxRoot root;
    static const bool planted = root.writeFile("/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", "J") &&
                                root.writeFile("/run/sd/DCIM/100_ZUVO/EMPTY.JPG", "") &&
                                root.writeFile("/run/usb/outside.jpg", "U") &&
                                root.writeFile("/run/usb/DCIM/100_ZUVO/ZUVO0001.JPG", "J") &&
                                root.writeFile("/run/usb/DCIM/100_ZUVO/EMPTY.JPG", "") &&
                                root.writeFile("/run/sd/inside.jpg", "S") &&
                                symlink(root.hostPath("/run/sd/inside.jpg").c_str(),
                                        root.hostPath("/run/usb/DCIM/LINK.JPG").c_str()) == 0;
    (void)planted;
    // The root is resolved too, since a link in the sandbox's own path would otherwise spoil the
    // prefix comparison. The added slash keeps a sibling such as "/run/usbx" from passing as
    // "/run/usb". The files are planted first because realpath needs existing folders.
    static const auto resolvedRoot = [](const char* root) {
        char resolved[PATH_MAX];
        return std::string(realpath(am::devicePath(root).c_str(), resolved)) + "/";
    };
    static const std::string sdRoot = resolvedRoot(media_path::kSdRoot);
    static const std::string usbRoot = resolvedRoot(media_path::kUsbRoot);
    const auto below = [](const std::string& file, const std::string& base) {
        char resolved[PATH_MAX];
        return realpath(am::devicePath(file).c_str(), resolved) != nullptr &&
               std::string(resolved).compare(0, base.size(), base) == 0;
    };
    const std::string path(reinterpret_cast<const char*>(data), size);
    const playback_media::stPICK_t pick = playback_media::checkPick(media_path::kSdRoot, path);
    // This holds for Missing picks as well; 8 is the length of "/run/sd/".
    if (pick.checkPath.compare(0, 8, "/run/sd/") != 0 || pick.directory + "/" + pick.name != pick.checkPath) {
        abort();
    }
    if (pick.kind != playback_media::ePICK_t::Missing && !below(pick.file, sdRoot)) {
        abort();
    }

    // The USB form: the path stands as given; what is found lies below "/run/usb".
    const playback_media::stPICK_t usb = playback_media::checkUsbPick(path);
    if (usb.checkPath != path) {
        abort();
    }
    // Both tests are needed: "/run/usb/../sd/inside.jpg" has the right first 9 characters but
    // resolves to the card.
    if (usb.kind != playback_media::ePICK_t::Missing &&
        (usb.file.compare(0, 9, "/run/usb/") != 0 || !below(usb.file, usbRoot))) {
        abort();
    }
    return 0;
}
