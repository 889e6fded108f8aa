// Service process shell: the entry-point frame and the service-loop worker that every service program runs.
#include "serviceShell.h"

#include "ClDualBootChecker.h"
#include "am_json.h"
#include "am_log.h"
#include "requestLife.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace {

// The service object as the signal handlers and the settings poll reach it.
// Readers announce themselves in g_serviceUsers before loading the pointer; the
// worker clears the pointer and waits for the count to drop before it destroys
// the object, so no reader ever holds a destroyed object.
std::atomic<apps_service::AbstService*> g_pService{nullptr};
std::atomic<int> g_serviceUsers{0};

apps_service::AbstService* enterService()
{
    g_serviceUsers.fetch_add(1);
    apps_service::AbstService* service = g_pService.load();
    if (service == nullptr) {
        g_serviceUsers.fetch_sub(1);
    }
    return service;
}

void leaveService()
{
    g_serviceUsers.fetch_sub(1);
}

void publishService(apps_service::AbstService* service)
{
    g_pService.store(service);
}

void withdrawService()
{
    g_pService.store(nullptr);
    while (g_serviceUsers.load() != 0) {
        std::this_thread::yield();
    }
}

// Async-signal-safe: the monotonic milliseconds since the stop's signal (started: its timespec).
int64_t msSince(const struct timespec& started)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec - started.tv_sec) * 1000 + (now.tv_nsec - started.tv_nsec) / 1000000;
}

// Async-signal-safe: sleeps until untilMs after the signal.
void sleepUntil(const struct timespec& started, int untilMs)
{
    for (int64_t left = untilMs - msSince(started); left > 0; left = untilMs - msSince(started)) {
        struct timespec wait = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
        nanosleep(&wait, nullptr);
    }
}

// Async-signal-safe: an atomic store through the object, then a sleep until the stop's end.
// True when a service was told to stop.
bool stopServiceFromSignal(const struct timespec& started)
{
    apps_service::AbstService* service = enterService();
    if (service == nullptr) {
        return false;
    }
    service->setTerminate(true);
    leaveService();
    sleepUntil(started, am::request_life::kStopMs);
    return true;
}

// Async-signal-safe: a service whose engine holds requests answers them first (its loop's idle
// work does, am::request_life::idle) and writes the answers out, within kStopAnswerMs of the signal.
void answerHeldRequests(const struct timespec& started)
{
    if (!am::request_life::hasStop() || g_pService.load() == nullptr) {
        return;
    }
    am::request_life::beginStop();
    constexpr int kStepMs = 20;
    while (!am::request_life::stopAnswered() && msSince(started) < am::request_life::kStopAnswerMs) {
        struct timespec step = {0, kStepMs * 1000000L};
        nanosleep(&step, nullptr);
    }
}

// Set by the first stop signal: the stop runs once, on the thread that took that signal.
std::atomic_flag g_stopBegun = ATOMIC_FLAG_INIT;

// Whatever the service holds, the process ends kStopMs after the signal: a twin started by hand
// checks again 2 s after its SIGINT, and takes over only if this one has gone. A further signal
// (Ctrl-C twice, the device's stop right after a restart by hand) lands on another thread, as the
// first one's mask blocks it only on its own: that thread goes back to its work at once, or a frame
// or an answer it carries would wait there until the end.
void onTerminatingSignal(int)
{
    if (g_stopBegun.test_and_set()) {
        return;
    }
    struct timespec started;
    clock_gettime(CLOCK_MONOTONIC, &started);
    answerHeldRequests(started);
    // The runs' counts so far are written; what the stop's second still logs is held and counted as
    // ever, and its count is the last run line.
    countLogRunsAtStop();
    stopServiceFromSignal(started);
    endLogRunsAndExit(1);
}

void onCrashSignal(int)
{
    struct timespec started;
    clock_gettime(CLOCK_MONOTONIC, &started);
    stopServiceFromSignal(started);
    endLogRunsAtStop();
    abort();
}

void installSignalHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    // A second stop signal (a twin's SIGINT, then a SIGTERM) does not start the stop over: the
    // first one's bound holds.
    for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM}) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    action.sa_handler = onTerminatingSignal;
    // A thread that a further signal interrupts goes on with its read or write.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM}) {
        sigaction(signalNumber, &action, nullptr);
    }
    runStopHandlersOutsideTheLogger();
    sigemptyset(&action.sa_mask);
    action.sa_handler = onCrashSignal;
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGSEGV, &action, nullptr);
}

// The service loop thread and every thread it makes (the RTOS link's receive
// thread, servers, the settings poll) leave the terminating signals to the main
// thread, so the handler's wait never holds up the loop it waits for.
void blockTerminatingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void requestApplicationExit(int status)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr) {
        QMetaObject::invokeMethod(app, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    }
}

// The settings poll: one thread for the life of the process, started at most once.
class ClSettingsPoll {
public:
    static ClSettingsPoll& instance()
    {
        static ClSettingsPoll poll;
        return poll;
    }

    void start(void (*body)(apps_service::AbstService*))
    {
        m_pBody = body;
        m_pThread.reset(QThread::create([this] { loop(); }));
        m_pThread->setObjectName(QStringLiteral("settings poll"));
        m_pThread->start(QThread::InheritPriority);
    }

    // A process that never reached stop() (a test's) still ends the thread before it goes.
    ~ClSettingsPoll() { stop(); }

    // Only when the process ends: the poll otherwise runs for its whole life.
    void stop()
    {
        if (m_pThread) {
            m_bStop.store(true);
            m_pThread->wait();
            m_pThread.reset();
        }
    }

private:
    void loop()
    {
        while (!m_bStop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ClSubMainThread::kSettingsPollMs));
            apps_service::AbstService* service = enterService();
            if (service != nullptr) {
                m_pBody(service);
                leaveService();
            }
        }
    }

    void (*m_pBody)(apps_service::AbstService*) = nullptr;  // set before the thread starts
    std::unique_ptr<QThread> m_pThread;  // touched by the service loop thread once, then by main at exit
    std::atomic<bool> m_bStop{false};
};

}  // namespace

ClSubMainThread::ClSubMainThread(const stSERVICE_PROGRAM_t& program) : m_program(program) {}

ClSubMainThread::~ClSubMainThread() = default;

void ClSubMainThread::doMainLoop()
{
    blockTerminatingSignals();
    LOG_DEBUG("%s", m_program.beginText);
    apps_service::AbstService* service = m_program.instance();
    publishService(service);

    const stSERVICEENDPOINT_t* row = findServiceEndpoint(m_program.program);
    int status = 0;
    if (row == nullptr || m_program.initialize(row->endpoint) < 0) {
        LOG_ERROR("Failed initialize of %s class", m_program.program);
        status = 1;
    } else if (service->registerMsgmap(m_program.msgmap, m_program.msgmapCount) < 0) {
        LOG_ERROR("Failed REGISTER_MSGMAP of %s class", m_program.program);
        status = 1;
    } else {
        if (service->exec() < 0) {
            LOG_ERROR("Failed exec");
            am::request_life::loopFailed();
            status = 1;
        }
        withdrawService();
        m_program.destroy();
        LOG_DEBUG("End of process");
    }
    emit sigFinished();
    // A process without its service loop serves nobody: end it, so whoever
    // started it sees the failure (unless its application serves on its own).
    if (status != 0 && !m_program.keepsRunningWithoutService) {
        requestApplicationExit(status);
    }
}

void ClSubMainThread::slotCommand(int id, QString jsonData)
{
    QByteArray text = jsonData.toLocal8Bit();
    const int nul = text.indexOf('\0');
    if (nul >= 0) {
        text.truncate(nul);
    }
    sendToService(id, std::string(text.constData(), static_cast<std::size_t>(text.size())));
}

void ClSubMainThread::slotCommand(int id, QByteArray arrCmd)
{
    sendToService(id, std::string(arrCmd.constData(), strnlen(arrCmd.constData(), static_cast<std::size_t>(arrCmd.size()))));
}

void ClSubMainThread::sendToService(int id, const std::string& text)
{
    if (m_program.send == nullptr) {
        am::service::pushToService(id, text);
        return;
    }
    apps_service::AbstService* service = enterService();
    if (service != nullptr) {
        m_program.send(service, id, text);
        leaveService();
    }
}

void ClSubMainThread::slotUpdateSettings()
{
    if (m_program.refreshSettings == nullptr) {
        return;
    }
    if (apps_service::AbstService* service = enterService()) {
        m_program.refreshSettings(service);
        leaveService();
    }
}

void ClSubMainThread::slotUpdateLoopTimer()
{
    LOG_DEBUG("slotUpdateLoopTimer");
    if (m_bPollingStarted) {
        LOG_WARN("polling timer has already active");
        return;
    }
    if (m_program.pollSettings == nullptr) {
        return;
    }
    ClSettingsPoll::instance().start(m_program.pollSettings);
    m_bPollingStarted = true;
}

int runServiceProgram(int argc, char** argv, const stSERVICE_PROGRAM_t& program)
{
    if (program.beforeApplication != nullptr) {
        program.beforeApplication();
    }
    std::unique_ptr<QCoreApplication> app;
    if (program.guiApplication) {
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    installSignalHandlers();
    setLogLevel("debug");
    setLogTarget("syslog");
    if (ClDualBootChecker::ensureSingleInstance() != 0) {
        return 1;
    }

    QThread loopThread;
    loopThread.setObjectName(QStringLiteral("service loop"));
    auto* worker = new ClSubMainThread(program);
    worker->moveToThread(&loopThread);
    QObject::connect(&loopThread, &QThread::started, worker, &ClSubMainThread::doMainLoop);
    QObject::connect(worker, &ClSubMainThread::sigFinished, &loopThread, &QThread::quit);
    if (program.prepare != nullptr) {
        program.prepare(*worker);
    }
    loopThread.start(QThread::InheritPriority);

    int result = program.started != nullptr ? program.started(*worker) : 0;
    if (result == 0) {
        result = app->exec();
    }

    // Only a failed service loop or start ends here; the signals end the process themselves.
    if (apps_service::AbstService* service = enterService()) {
        service->setTerminate(true);
        leaveService();
    }
    loopThread.quit();
    loopThread.wait();
    // The worker stays while the application runs: a user interface that goes on without its
    // service loop still holds it.
    delete worker;
    ClSettingsPoll::instance().stop();
    return result;
}

namespace am::service {

std::string requestText(const void* data)
{
    const char* text = static_cast<const char*>(data);
    return std::string(text, strnlen(text, IPC_DATA_SIZE));
}

std::string sharedMemoryWord(const void* data)
{
    const am::json::Json body = am::json::parse(requestText(data));
    return am::json::stringValue(am::json::member(body, "shared memory"));
}

int pushToService(int id, const std::string& text)
{
    apps_service::AbstService* service = enterService();
    if (service == nullptr) {
        return -1;
    }
    const int result = service->pushMessage(id, text.data(), static_cast<int>(text.size()));
    leaveService();
    return result;
}

int withService(const std::function<int(apps_service::AbstService&)>& call, int ifNone)
{
    apps_service::AbstService* service = enterService();
    if (service == nullptr) {
        return ifNone;
    }
    const int result = call(*service);
    leaveService();
    return result;
}

void afterHubRequests(std::function<void()> step)
{
    const int handed = withService([&](apps_service::AbstService& service) {
        service.afterWaitingRequests(std::move(step));
        return 1;
    }, 0);
    if (handed == 0) {
        step();
    }
}

bool takeBack(int id, const std::string& text)
{
    const bool withdrawn =
        withService([&](apps_service::AbstService& service) { return service.withdrawUntaken(id, text) ? 1 : 0; }, 0) == 1;
    if (withdrawn) {
        LOG_INFO_RUN("withdrawn before a hub took it");
    }
    return withdrawn;
}

bool takeBackUnsent(int id, const std::string& text)
{
    return withService([&](apps_service::AbstService& service) {
        return service.isQueued(id, text) && service.withdrawUntaken(id, text) ? 1 : 0;
    }, 0) == 1;
}

int64_t exchangeMs()
{
    int64_t now = 0;
    withService([&](apps_service::AbstService& service) {
        now = service.exchangeMs();
        return 0;
    }, 0);
    return now;
}

void whenExchanged(int64_t since, int boundMs, std::function<void()> step)
{
    afterHubRequests([since, boundMs, step] {
        int64_t left = 0;
        const int handed = withService([&](apps_service::AbstService& service) {
            left = since + boundMs - service.exchangeMs();
            if (left <= 0) {
                return 0;
            }
            service.afterWaitingRequests([since, boundMs, step] { whenExchanged(since, boundMs, step); },
                                         static_cast<int>(left));
            return 1;
        }, 0);
        if (handed == 0) {
            step();
        }
    });
}

bool countPoll(std::atomic<int32_t>& counter)
{
    return counter.fetch_add(1) % 1000 == 0;
}

int serveSharedMemoryAnnouncement(void* data, int length, const std::function<int()>& refresh,
                                  const std::function<void()>& announced)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SHARED_MEMORY");
    if (data == nullptr || length <= 0) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    const std::string word = sharedMemoryWord(data);
    if (word != "update" && word != "already") {
        return IPC_RESULT_NO_REPLY;
    }
    if (refresh() != 0) {
        return -1;
    }
    if (word == "already" && announced) {
        announced();
    }
    return IPC_RESULT_NO_REPLY;
}

int ON_IPC_SYSTEM_SHARED_MEMORY(void* data, int length, void*, int)
{
    return serveSharedMemoryAnnouncement(data, length, [] {
        stAllSettingValue_t settings{};
        if (!apps_service::getSharedSetting(&settings)) {
            LOG_ERROR_RUN("Failed getSharedSetting");
            return -1;
        }
        return 0;
    }, nullptr);
}

}  // namespace am::service
