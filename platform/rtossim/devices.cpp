// Simulated device beside the RTOS: kernel uevents sent to the hub's sandbox uevent socket, and the USB
// memory's partition node and entry in the sandbox's mount table that go with its add and remove events.
#include "rtossim.h"

#include "am_path.h"
#include "ueventMessage.h"
#include "ueventSource.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace rtossim {

namespace {

constexpr const char* kUsbMountPoint = "/run/usb";
constexpr const char* kUsbMountLine = "/dev/sda1 /run/usb vfat rw 0 0";
constexpr const char* kMountTable = "/proc/mounts";
constexpr const char* kUsbPartition = "/dev/sda1";

bool mountsUsb(const std::string& line)
{
    std::istringstream fields(line);
    std::string source;
    std::string point;
    fields >> source >> point;
    return point == kUsbMountPoint;
}

// The stick in the mount table ("add") or out of it ("remove"), as the mount stand-in leaves it.
bool markUsbMount(bool mounted)
{
    const std::string table = am::devicePath(kMountTable);
    std::string kept;
    {
        std::ifstream in(table);
        for (std::string line; std::getline(in, line);) {
            if (!mountsUsb(line)) {
                kept += line + "\n";
            }
        }
    }
    // The kernel's partition node comes and goes with the stick.
    const std::string node = am::devicePath(kUsbPartition);
    if (mounted) {
        kept += std::string(kUsbMountLine) + "\n";
        mkdir(am::devicePath("/run").c_str(), 0755);
        mkdir(am::devicePath(kUsbMountPoint).c_str(), 0755);
        mkdir(am::devicePath("/dev").c_str(), 0755);
        std::ofstream(node, std::ios::app).flush();
    } else {
        std::remove(node.c_str());
    }
    mkdir(am::devicePath("/proc").c_str(), 0755);
    std::ofstream out(table, std::ios::trunc);
    out << kept;
    return static_cast<bool>(out.flush());
}

}  // namespace

nlohmann::json ClRtosSim::opUevent(const nlohmann::json& r)
{
    const std::string action = r.value("action", std::string());
    const std::string devpath = r.value("devpath", std::string());
    if (action.empty() || devpath.empty() || devpath[0] != '/') {
        return {{"ok", false}, {"error", "\"action\" and an absolute \"devpath\" are needed"}};
    }
    std::vector<std::string> fields;
    for (const auto& field : r.value("fields", nlohmann::json::array())) {
        if (!field.is_string()) {
            return {{"ok", false}, {"error", "\"fields\" are texts"}};
        }
        fields.push_back(field.get<std::string>());
    }
    if (r.contains("mount")) {
        if (r["mount"] != kUsbMountPoint || (action != "add" && action != "remove")) {
            return {{"ok", false}, {"error", "\"mount\" is \"/run/usb\", with an add or remove"}};
        }
        if (!markUsbMount(action == "add")) {
            return {{"ok", false}, {"error", "the mount table cannot be written"}};
        }
    }
    return {{"ok", true}, {"sent", ClSandboxUeventSource::inject(formatUeventMessage(action, devpath, fields))}};
}

}  // namespace rtossim
