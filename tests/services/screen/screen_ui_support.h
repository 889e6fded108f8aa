// The real panelward on an Xvfb display of the test's own, with the hub's end on 2003: start, screen reports, screenshots and the hub's messages.
#pragma once

#include "hubMessageIds.h"
#include "picture_compare.h"
#include "screen_test_support.h"
#include "xvfb_display.h"

#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace screen_ui {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::SandboxRoot;
using am::testkit::ServiceProcess;
using am::testkit::XvfbDisplay;

const std::string kAlready = R"({"dest": "screen", "src": "system", "shared memory": "already"})";

inline std::string references() { return SandboxRoot::sourceDir() + "/tests/services/screen/references"; }

inline std::string screenBody(const std::string& member, const std::string& jsonValue)
{
    return R"({"dest": "screen", "src": "system", ")" + member + R"(": )" + jsonValue + "}";
}

// One display, sandbox and panelward with the hub's end; a test fixture or a suite holds one.
class PanelwardOnDisplay {
public:
    // The display, the camera settings file and the shared block (German, menu shown).
    void prepare()
    {
        ASSERT_TRUE(display.start());
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", "{}"));
        ASSERT_TRUE(sandbox.exists("/usr/share/misc/resource_screen_d.rcc")) << "picture packs not installed";
        writeBlock(2, 1);
    }
    void stopService()
    {
        if (service) {
            service->child().stop();
        }
    }

    // The shared block with the language word (offset 100) and the menu display word (316).
    void writeBlock(int language, int menu)
    {
        stAllSettingValue_t block{};
        block.iLanguageState = language;
        block.iMenuDisplayState = menu;
        writeBlock(block);
    }
    void writeBlock(const stAllSettingValue_t& block)
    {
        std::string bytes(4096, '\0');
        std::memcpy(bytes.data(), &block, sizeof(block));
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", bytes));
    }

    std::unique_ptr<ServiceProcess> program()
    {
        return std::make_unique<ServiceProcess>(sandbox, PANELWARD, "panelward",
                                                std::vector<std::pair<std::string, std::string>>{
                                                    {"DISPLAY", display.display()},
                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                    {"QT_QUICK_BACKEND", "software"}});
    }

    void start()
    {
        service = program();
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(screen_test::kEndpoint, screen_test::kPoll);
        ASSERT_TRUE(hub->poll()) << service->log();
    }

    // Started, announced, and showing the on-screen menu.
    void startToMenu()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(request(IPC_SYSTEM_SHARED_MEMORY, kAlready));
        ASSERT_TRUE(waitForScreen("QML_SCENE_MENU_SETTING_OSD", 1)) << service->log();
    }

    // The count-th report of the screen (the model logs each change of screen once).
    bool waitForScreen(const std::string& screen, int count, std::chrono::milliseconds timeout = 20s)
    {
        return am::testkit::waitUntil([&] { return service->countInLog("screen name :" + screen) >= count; },
                                      timeout);
    }

    QImage settled() { return am::testkit::settledScreenshot(display); }

    QImage shot()
    {
        const std::string path = am::testkit::screenshotDir() + "/screen_ui_now_" + std::to_string(::getpid()) + ".png";
        QImage image;
        if (display.screenshot(path)) {
            image.load(QString::fromStdString(path));
        }
        ::unlink(path.c_str());
        return image;
    }

    // A request of the hub whose reply, when it carries a message, is kept for nextOf.
    bool request(int id, const std::string& text)
    {
        auto reply = hub->request(id, text);
        if (reply && reply->id != -1) {
            kept.push_back(*reply);
        }
        return reply.has_value();
    }

    // The next message of the id (earlier ones of other ids are dropped).
    std::optional<stIPCHEADER_t> nextOf(int id, std::chrono::milliseconds timeout = 5s)
    {
        while (!kept.empty()) {
            const stIPCHEADER_t message = kept.front();
            kept.pop_front();
            if (message.id == id) {
                return message;
            }
        }
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            auto message = hub->nextMessage(end - std::chrono::steady_clock::now() > 0ms
                                                ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      end - std::chrono::steady_clock::now())
                                                : 1ms);
            if (message && message->id == id) {
                return message;
            }
        }
        return std::nullopt;
    }

    XvfbDisplay display;
    SandboxRoot sandbox;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
    std::deque<stIPCHEADER_t> kept;  // replies of request() not read yet
};

}  // namespace screen_ui
