// The settings files of the hub and their factory defaults: paths and the region table.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace factory_settings {

// Files as the hub names them; every open goes through am::devicePath.
constexpr const char* kCameraJson = "/usr/share/setting/camera.json";
constexpr const char* kProfileJson = "/usr/share/setting/profile.json";
constexpr const char* kVersionFile = "/usr/local/version";
constexpr const char* kFactoryFolder = "/usr/share/factorysettings/";
// The Japanese factory file, read directly when a repair could not be made.
constexpr const char* kJapaneseFactoryFile = "/usr/share/factorysettings/factorysetting_ja.json";
constexpr const char* kDefaultProfile = "/usr/share/factorysettings/default_profile.json";

// Commands name the files with a leading double slash, as the device has always logged them.
constexpr const char* kCommandFactoryFolder = "//usr/share/factorysettings/";
constexpr const char* kCommandCameraJson = "//usr/share/setting/camera.json";
// The mode camera.json is given when it is put in place.
constexpr mode_t kCameraJsonMode = 0644;

// The factory camera settings file of a region word ("JP", "US", "EU", "AS", "CH"; any
// other word gives the Japanese one), compared exactly: "factorysetting_us.json" and so on.
const char* cameraFileOfRegion(const std::string& destination);

// Makes the copy a command names ("/bin/cp [-r] FROM TO", as the device logs it) of a factory file
// to a file the device keeps, as the command's status: 0 done, 1 not. Not by the command, which
// would write through a link at TO: FROM is read as a settings file and TO written new and whole
// with mode (settings_file::copyFile), so a FIFO, a socket, a device or a link there is replaced by
// its name and what the link led to is untouched; a folder there fails the copy.
int copyStatus(const std::vector<std::string>& argv, mode_t mode);

// Sets mode on the file a "chmod" command names, as its status (0 done, 1 not): on a regular file
// only, a link at the name never followed.
int modeStatus(const std::string& path, mode_t mode);

}  // namespace factory_settings
