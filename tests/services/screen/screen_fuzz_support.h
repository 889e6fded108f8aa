// Screen model fuzz support: a device root of its own and a minimal GUI application, made once.
#pragma once

#include "ClScreenMsgProc.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <string>

namespace screen_fuzz {

inline const std::string& root()
{
    static const std::string path = [] {
        char dir[] = "/tmp/am-screen-fuzz-XXXXXX";
        std::string made = mkdtemp(dir) != nullptr ? dir : "/tmp";
        setenv("AM_CAMERA_ROOT", made.c_str(), 1);
        setenv("AM_CAMERA_LOG_TARGET", "file:/dev/null", 1);
        setenv("QT_QPA_PLATFORM", "minimal", 1);
        return made;
    }();
    return path;
}

inline ClScreenMsgProc& model()
{
    root();
    static int argc = 1;
    static char name[] = "screen_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    // Qt warns about every odd file name an input holds (a NUL, say): nothing per input reaches the log.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    return *ClScreenMsgProc::instance();
}

inline void writeFile(const std::string& devicePath, const unsigned char* data, size_t size)
{
    std::ofstream out(root() + devicePath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace screen_fuzz
