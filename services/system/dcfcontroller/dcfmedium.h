// Media: whether a medium's mount point is mounted, and read-only, as the mount table says.
#pragma once

#include <string>

namespace dcf {

typedef struct stMEDIUM_STATE_s {
    bool mounted = false;
    bool readOnly = false;
} stMEDIUM_STATE_t;

// From the text of a mount table ("/proc/mounts" form: source, mount point with octal escapes,
// type, options, ...): the last entry on `mountPoint` decides, as the last mount covers the
// earlier ones.
stMEDIUM_STATE_t parseMediumState(const std::string& mountTable, const std::string& mountPoint);

// The same for the running system's "/proc/mounts" (through the device-path function).
stMEDIUM_STATE_t readMediumState(const std::string& mountPoint);

}  // namespace dcf
