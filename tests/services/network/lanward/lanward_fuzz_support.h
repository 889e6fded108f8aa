// In-process engine for the lanward fuzz targets: a sandbox root with a settings block and a profile, a captured hub side.
#pragma once

#include "clNwCmdInterface.h"
#include "lanward.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace lanward_fuzz {

// The own MAC text of the engine's profile.
constexpr const char* kMac = "0A1B2C3D4E5F";

struct Captured {
    std::vector<std::string> answers;
    std::vector<std::string> commands;
};

inline Captured& captured()
{
    static Captured c;
    return c;
}

// A root with the settings block, an engine that is ready, answers and commands captured.
inline ClNetworkCommandInterface& engine()
{
    static ClNetworkCommandInterface* interface = [] {
        setenv("AM_CAMERA_LOG_TARGET", "null", 1);
        char root[] = "/tmp/lanward-fuzz-XXXXXX";
        if (mkdtemp(root) == nullptr) {
            std::abort();
        }
        setenv("AM_CAMERA_ROOT", root, 1);
        static const std::string base(root);
        // The run ends through exit(): the root goes with it.
        std::atexit([] { std::filesystem::remove_all(base); });
        for (const char* folder : {"/run", "/run/shm", "/usr", "/usr/share", "/usr/share/setting"}) {
            mkdir((base + folder).c_str(), 0755);
        }
        std::string block(476, '\0');
        block[240] = 1;  // camera output
        FILE* file = std::fopen((base + "/run/shm/camera.conf").c_str(), "wb");
        std::fwrite(block.data(), 1, block.size(), file);
        std::fclose(file);
        file = std::fopen((base + "/usr/share/setting/profile.json").c_str(), "wb");
        std::fputs(("{\"mac address\": \"" + std::string(kMac) + "\"}\n").c_str(), file);
        std::fclose(file);

        // The singleton: the service's handlers reach the engine through it.
        ClNetworkCommandInterface* made = ClNetworkCommandInterface::getInstance();
        made->setCommandSender([](int, const std::string& body, int32_t) {
            captured().commands.push_back(body);
            return 0;
        });
        made->initialize();
        apps_service::lanward::s_bReadySharedMemory.store(true);
        QObject::connect(made, &ClNetworkCommandInterface::sigNetworkResponseCommand,
                         [](QByteArray data, QString) { captured().answers.push_back(data.toStdString()); });
        return made;
    }();
    return *interface;
}

}  // namespace lanward_fuzz
