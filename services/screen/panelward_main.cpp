// Entry point of the screen service panelward: the model, the pointer device, the GUI application, the engine, the loop.
#include "ClDrawImage.h"
#include "ClQmlApplicationEngine.h"
#include "ClQmlEventWatcher.h"
#include "ClScreenMsgProc.h"
#include "panelward.h"
#include "serviceShell.h"
#include "virtualPointer.h"

#include "am_log.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdlib>
#include <memory>

namespace {

// Made by prepare on the main thread; gone before the application object.
std::unique_ptr<ClQmlApplicationEngine> g_pEngine;

void beforeApplication()
{
    ClScreenMsgProc::instance();
    createVirtualMouse();  // kept open for the life of the process
    setenv("QT_IM_MODULE", "qtvirtualkeyboard", 1);
}

// Without OpenGL (no GPU driver, the offscreen platform) the interface is drawn by the software
// scene graph instead of ending the process; a backend chosen by the environment stays.
void chooseSceneGraph()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE")) {
        return;
    }
    QOpenGLContext probe;
    if (!probe.create()) {
        LOG_WARN("No OpenGL context: software scene graph");
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
}

void prepare(ClSubMainThread& worker)
{
    // The pen's reports in standby are logged once a run.
    startLogRuns();
    chooseSceneGraph();
    ClQmlEventWatcher::registerType();
    g_pEngine = std::make_unique<ClQmlApplicationEngine>();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        if (ClDrawImage* drawing = ClDrawImage::m_pDrawImage.load()) {
            drawing->m_pQmlEngine.store(nullptr);
        }
        g_pEngine.reset();
    });
    ClScreenMsgProc* model = ClScreenMsgProc::instance();
    QObject::connect(model, SIGNAL(sigCommand(int, QString)), &worker, SLOT(slotCommand(int, QString)),
                     Qt::DirectConnection);
    QObject::connect(model, &ClScreenMsgProc::sigStartPollingAccessMemory, &worker,
                     &ClSubMainThread::slotUpdateLoopTimer, Qt::DirectConnection);
    g_pEngine->rootContext()->setContextProperty(QStringLiteral("eventLooper"), &worker);
}

int started(ClSubMainThread&)
{
    ClDrawImage::createInstance();
    if (ClDrawImage* drawing = ClDrawImage::m_pDrawImage.load()) {
        drawing->m_pQmlEngine = g_pEngine.get();
    }
    if (g_pEngine->rootObjects().isEmpty()) {
        g_pEngine.reset();
        return -1;
    }
    return 0;
}

void pollSettings(apps_service::AbstService* service)
{
    auto* screen = static_cast<apps_service::panelward*>(service);
    screen->updateSettings();
    screen->requestCurrentScreen();
}

int send(apps_service::AbstService* service, int id, const std::string& text)
{
    static_cast<apps_service::panelward*>(service)->sendCommand(id, text);
    return 0;
}

void refreshSettings(apps_service::AbstService* service)
{
    static_cast<apps_service::panelward*>(service)->updateSettings();
}

}  // namespace

int main(int argc, char** argv)
{
    static stSERVICE_PROGRAM_t program = serviceProgram<apps_service::panelward>("panelward", "Screen service begin");
    program.pollSettings = pollSettings;
    program.prepare = prepare;
    program.send = send;
    program.guiApplication = true;
    program.beforeApplication = beforeApplication;
    program.started = started;
    program.refreshSettings = refreshSettings;
    program.keepsRunningWithoutService = true;
    return runServiceProgram(argc, argv, program);
}
