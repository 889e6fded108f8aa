// The one check of a media path that comes from another process: under its medium's root, a regular file.
#pragma once

#include <string>

namespace media_path {

// The media roots, as device paths.
constexpr const char* kSdRoot = "/run/sd";
constexpr const char* kUsbRoot = "/run/usb";
constexpr const char* kInternalRoot = "/usr/share/setting";

// Backslashes read as "/"; a NUL, an empty text, a ".." component or a last "." is refused. A path given
// absolute must start with the root; a relative one is taken below it. The result is the
// device path (root joined with the rest) when the file, with symbolic links followed, is a
// regular file whose resolved path stays below the root; "" otherwise.
std::string checkedFile(const std::string& root, const std::string& path);

// The lexical part of the check alone (no file system): the device path, or "".
std::string joinedPath(const std::string& root, const std::string& path);

}  // namespace media_path
