// Screen model test support: one sandbox, an offscreen GUI application and the model, made once per test program.
#pragma once

#include "ClDrawImage.h"
#include "ClScreenMsgProc.h"
#include "panelward.h"
#include "serviceShell.h"

#include "am_testkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QResource>
#include <QSignalSpy>
#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace screen_test {

// Made in this order: the log (before anything logs), the sandbox (before the model reads
// a path), the application, the test translations, the model.
struct stScreenEnvironment_t {
    stScreenEnvironment_t()
    {
        am::testkit::LogCapture::instance();
        sandbox = std::make_unique<am::testkit::SandboxRoot>();
        setenv("QT_QPA_PLATFORM", "minimal", 0);  // a program drawing its scenes sets "offscreen" first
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

// The sandbox's file framebuffer as a viewer sees it: mapped on its own, copied.
inline QImage mappedFrame()
{
    const int fd = open(sandbox().hostPath("/dev/fb0").c_str(), O_RDONLY | O_CLOEXEC);
    void* memory = mmap(nullptr, 800 * 480 * 4, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED) {
        return QImage();
    }
    QImage frame = QImage(static_cast<const uchar*>(memory), 800, 480, 3200, QImage::Format_RGBA8888).copy();
    munmap(memory, 800 * 480 * 4);
    return frame;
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

// A picture of a language's placeholder pack as the screen shows it: through the picture provider
// red and blue are exchanged, loaded directly ("qrc:///...") they are not.
inline QImage packPicture(const std::string& language, const std::string& path, bool throughProvider = true)
{
    QImage image(QString::fromStdString(am::testkit::SandboxRoot::buildDir() +
                                        "/services/screen/resources/resource_screen_" + language + "/" + path));
    image = image.convertToFormat(QImage::Format_RGB32);
    return throughProvider ? image.rgbSwapped() : image;
}

// ---- the hub's side ----

constexpr const char* kEndpoint = "tcp://127.0.0.1:2003";
constexpr int kPoll = 0x10004;

inline am::json::Json body(const stIPCHEADER_t& record)
{
    return am::json::parse(am::testkit::recordText(record));
}

inline am::json::Json screenBody(const char* member, const am::json::Json& value)
{
    return am::json::Json{{"dest", "system"}, {"src", "screen"}, {member, value}};
}

// ---- the service object in this process ----

inline void pollSettings(apps_service::AbstService* service)
{
    static_cast<apps_service::panelward*>(service)->updateSettings();
}

inline int sendCommand(apps_service::AbstService* service, int id, const std::string& text)
{
    static_cast<apps_service::panelward*>(service)->sendCommand(id, text);
    return 0;
}

inline const stSERVICE_PROGRAM_t kInProcessProgram = {
    "panelward", "Screen service begin", serviceInstance<apps_service::panelward>,
    initializeService<apps_service::panelward>, apps_service::panelward::destroyInstance,
    apps_service::panelward::kMsgmap, apps_service::panelward::kMsgmapCount, pollSettings, nullptr, sendCommand,
    true, nullptr, nullptr, pollSettings,
};

// The worker and panelward's service object on a loop thread, as the program runs them, with the
// model's commands connected directly: what the model sends waits for the hub's polls on 2003.
class ScreenServiceInProcess {
public:
    ScreenServiceInProcess()
    {
        auto* worker = new ClSubMainThread(kInProcessProgram);
        worker->moveToThread(&m_loop);
        QObject::connect(&m_loop, SIGNAL(started()), worker, SLOT(doMainLoop()));
        QObject::connect(&m_loop, &QThread::finished, worker, &QObject::deleteLater);
        m_link = QObject::connect(&model(), SIGNAL(sigCommand(int, QString)), worker, SLOT(slotCommand(int, QString)),
                                  Qt::DirectConnection);
        m_poll = QObject::connect(&model(), &ClScreenMsgProc::sigStartPollingAccessMemory, worker,
                                  &ClSubMainThread::slotUpdateLoopTimer, Qt::DirectConnection);
        m_loop.start();
    }
    ~ScreenServiceInProcess()
    {
        QObject::disconnect(m_link);
        QObject::disconnect(m_poll);
        if (auto* service = apps_service::panelward::getInstance()) {
            service->setTerminate(true);
        }
        m_loop.quit();
        m_loop.wait();
    }

private:
    QThread m_loop;
    QMetaObject::Connection m_link;
    QMetaObject::Connection m_poll;
};

// The overlay as a recording fake: each call the model makes, in order, as one line.
class ClRecordingOverlay : public ClDrawImage {
public:
    void setBusy(bool busy) override { calls.push_back(busy ? "busy" : "idle"); }
    void setWaitCount(int count) override { calls.push_back("count " + std::to_string(count)); }
    void setWaitTime(int n) override { calls.push_back("wait " + std::to_string(n)); }
    void hidePenCursor() override { calls.push_back("hide cursor"); }
    void drawMenu(int page) override
    {
        calls.push_back("page " + std::to_string(page));
        m_page = page;
    }
    int currentPage() const override { return m_page; }
    void rewriteAllIcon() override { calls.push_back("rewrite"); }
    QString menuDisplayMode() const override { return mode; }
    void changeMenuDisplayMode(const QString& m) override
    {
        calls.push_back("mode " + m.toStdString());
        mode = m;
    }
    void eraseMenu() override { calls.push_back("erase"); }
    void resetAssistantMode(bool reset) override { calls.push_back(reset ? "reset" : "reset off"); }
    void setBrightnessRepeat(int direction) override { calls.push_back("repeat " + std::to_string(direction)); }
    void setClearPending(bool raised) override
    {
        calls.push_back(raised ? "clear pending" : "clear done");
        clearPending = raised;
    }
    bool isUsbRebinding() const override { return rebinding; }
    bool isClearPending() const override { return clearPending; }
    void iconClearScreen(int mode) override { calls.push_back("clear " + std::to_string(mode)); }
    void toggleMenuDisplay() override { calls.push_back("toggle"); }
    void operateKeyUp() override { calls.push_back("key up"); }
    void operateKeyDown() override { calls.push_back("key down"); }
    void operateKeyLeft() override { calls.push_back("key left"); }
    void operateKeyRight() override { calls.push_back("key right"); }
    void operateKeyEnter() override { calls.push_back("key enter"); }
    void startUsbInputEvent() override { calls.push_back("start input"); }
    void stopUsbInputEvent() override
    {
        calls.push_back("stop input");
        ClScreenMsgProc::instance()->m_bTabletConnected.store(false);
    }

    std::vector<std::string> calls;
    QString mode = QStringLiteral("NoTabletMode");
    int m_page = 1;
    bool rebinding = false;
    bool clearPending = false;
};

// Puts the overlay in place for a scope.
struct stOverlayInPlace_t {
    explicit stOverlayInPlace_t(ClDrawImage& overlay) { ClDrawImage::m_pDrawImage.store(&overlay); }
    ~stOverlayInPlace_t() { ClDrawImage::m_pDrawImage.store(nullptr); }
};

}  // namespace screen_test
