// Screen model test support: one sandbox, an offscreen GUI application and the model, made once per test program.
#pragma once

#include "ClScreenMsgProc.h"

#include "am_testkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QResource>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace screen_test {

// Made in this order: the log (before anything logs), the sandbox (before the model reads
// a path), the application, the test translations, the model.
struct stScreenEnvironment_t {
    stScreenEnvironment_t()
    {
        am::testkit::LogCapture::instance();
        sandbox = std::make_unique<am::testkit::SandboxRoot>();
        setenv("QT_QPA_PLATFORM", "minimal", 1);
        app = std::make_unique<QGuiApplication>(argc, argv);
        QResource::registerResource(QStringLiteral(SCREEN_FILES "/translations.rcc"));
        ClScreenMsgProc::instance();
    }
    int argc = 1;
    char name[16] = "screen_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<am::testkit::SandboxRoot> sandbox;
    std::unique_ptr<QGuiApplication> app;
};

inline stScreenEnvironment_t& environment()
{
    static stScreenEnvironment_t instance;
    return instance;
}

inline const am::testkit::SandboxRoot& sandbox() { return *environment().sandbox; }

inline ClScreenMsgProc& model()
{
    environment();
    return *ClScreenMsgProc::instance();
}

// Runs the GUI thread's queued calls for a moment.
inline void processEvents(int ms = 20)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < ms);
}

// Messages logged since the log's mark that are, or begin with, the text.
inline int logCount(const std::string& message, bool prefix = false)
{
    int count = 0;
    for (const std::string& m : am::testkit::LogCapture::instance().messages()) {
        count += prefix ? m.rfind(message, 0) == 0 : m == message;
    }
    return count;
}

inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void setVersion(char (&field)[SETTING_VERSION_TEXT_SIZE], const char* text)
{
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text, std::min(std::strlen(text), sizeof(field)));
}

}  // namespace screen_test
