// Serial fuzz targets: a scratch device root with a settings block and the parser ready on it.
#pragma once

#include "ClCommandParser.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace serialfuzz {

// Kept in a plain array: the exit handler runs after static objects are gone.
inline char g_root[] = "/tmp/serial-parser-fuzz-XXXXXX";

inline void removeRoot()
{
    const std::string r = g_root;
    std::remove((r + "/run/shm/camera.conf").c_str());
    for (const char* sub : {"/run/shm", "/run", ""}) {
        rmdir((r + sub).c_str());
    }
}

// The parser, initialized and ready, over a block with the camera picture as output.
inline ClCommandParser* readyParser()
{
    static ClCommandParser* parser = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        if (mkdtemp(g_root) == nullptr) {
            std::abort();
        }
        std::atexit(removeRoot);
        setenv("AM_CAMERA_ROOT", g_root, 1);
        setenv("AM_CAMERA_LOG_LEVEL", "error", 0);
        setenv("AM_CAMERA_LOG_TARGET", "file:/dev/null", 0);
        const std::string r = g_root;
        mkdir((r + "/run").c_str(), 0755);
        mkdir((r + "/run/shm").c_str(), 0755);
        std::string block(476, '\0');
        const int32_t one = 1;
        std::memcpy(&block[240], &one, sizeof one);
        std::ofstream(r + "/run/shm/camera.conf", std::ios::binary) << block;
        ClCommandParser::setTimeouts(600000, 600000);  // no wait ends by time within a run
        ClCommandParser* p = ClCommandParser::getInstance();
        p->initialize();
        p->setReadySharedMemory(true);
        return p;
    }();
    return parser;
}

}  // namespace serialfuzz
