// The settings files of the hub and their factory defaults: paths and the region table.
#pragma once

#include <string>
#include <vector>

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

// The factory camera settings file of a region word ("JP", "US", "EU", "AS", "CH"; any
// other word gives the Japanese one), compared exactly: "factorysetting_us.json" and so on.
const char* cameraFileOfRegion(const std::string& destination);

// Runs a copy command (argv as am::runCommandStatus takes it, its status returned) whose last
// argument is a file the device keeps: what stands there that the copy would wait on or write
// into without making a file (a FIFO, a socket, a device) is removed first, a name only; a
// folder there fails the copy (status 1) unrun.
int copyStatus(const std::vector<std::string>& argv);

}  // namespace factory_settings
