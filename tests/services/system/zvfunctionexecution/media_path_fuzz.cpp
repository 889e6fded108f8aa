// Fuzz target of the media-path check: any bytes as a path; a result is always below its root.
#include "mediaPath.h"

#include "sandbox_root.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Treats the raw input as a path, runs it through joinedPath and checkedFile for the SD and the
// USB root, and aborts when a result leaves the root. The files planted once let an input that
// spells their names reach checkedFile's accepting branch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static am::testkit::SandboxRoot root;
    static const bool planted = root.writeFile("/run/sd/DCIM/a.jpg", "A") && root.writeFile("/run/usb/b.jpg", "B");
    (void)planted;
    const std::string path(reinterpret_cast<const char*>(data), size);
    for (const char* medium : {media_path::kSdRoot, media_path::kUsbRoot}) {
        const std::string base = std::string(medium) + "/";
        const std::string joined = media_path::joinedPath(medium, path);
        // The trailing slash in base makes "/run/sdcard/x" fail the prefix test for "/run/sd".
        if (!joined.empty() && (joined.compare(0, base.size(), base) != 0 || joined.find("/../") != std::string::npos)) {
            abort();
        }
        const std::string file = media_path::checkedFile(medium, path);
        if (!file.empty() && file != joined) {
            abort();
        }
    }
    return 0;
}
