// Device paths: maps every absolute path of the device into the sandbox root named by AM_CAMERA_ROOT.
#pragma once

#include <string>

namespace am {

// "/run/x.pid" -> "$AM_CAMERA_ROOT/run/x.pid"; the path as it stands when the
// variable is unset or empty, or when the path is not absolute. Log texts keep
// the device's own path: pass the result to the system call, not to the log.
std::string devicePath(const std::string& path);

// The sandbox root, or "" on the device.
std::string deviceRoot();

// The folder of path: "/" for a path right under the root, "." for a bare name.
std::string folderOf(const std::string& path);

// The pen tablet's USB id as the kernel writes it in device paths ("VVVV:PPPP", upper-case
// hexadecimal): the setting AM_TABLET_USB_ID when it has that form, else the build's default.
std::string tabletUsbId();
inline constexpr const char* kTabletUsbIdDefault = "1D6B:0F01";
bool isTabletUsbId(const std::string& text);

}  // namespace am
