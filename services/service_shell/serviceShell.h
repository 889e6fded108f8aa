// Service process shell: the entry-point frame and the service-loop worker that every service program runs.
#pragma once

#include "AbstService.h"
#include "serviceInstance.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class ClSubMainThread;

// What a service program hands the shell. Its service object is reached only
// through these functions, so the shell can keep signal handlers and the
// settings poll away from an object that is being destroyed.
struct stSERVICE_PROGRAM_t {
    const char* program;    // "noticeward": the endpoint row and the "Failed ... of %s class" texts
    const char* beginText;  // first debug line of the service loop thread
    apps_service::AbstService* (*instance)();               // makes the object on first use
    int (*initialize)(const zmqpp::endpoint_t& endpoint);   // the service class's own initialize
    void (*destroy)();                                       // deletes the object, clears its accessor
    const stMSGHANDLER_t* msgmap;
    std::size_t msgmapCount;
    // Run every kSettingsPollMs once the worker's slotUpdateLoopTimer() started the
    // poll; called only while the service object exists. Null: the program never polls.
    void (*pollSettings)(apps_service::AbstService* service) = nullptr;
    // Objects of the main thread made before the loop thread starts (null: none).
    void (*prepare)(ClSubMainThread& worker) = nullptr;
    // How the worker queues a command for the hub (null: pushMessage).
    int (*send)(apps_service::AbstService* service, int id, const std::string& text) = nullptr;
    // A QGuiApplication instead of a QCoreApplication.
    bool guiApplication = false;
    // Run first of all, before the application object exists (null: nothing).
    void (*beforeApplication)() = nullptr;
    // Run once the loop thread started; a non-zero result stops the service and is
    // returned without running the application's loop (null: the loop runs).
    int (*started)(ClSubMainThread& worker) = nullptr;
    // One settings refresh, for the worker's slotUpdateSettings() (null: the slot does nothing).
    void (*refreshSettings)(apps_service::AbstService* service) = nullptr;
    // The application runs on when the service loop could not start (the screen: its user
    // interface stays up without the hub). False: such a failure ends the process with 1.
    bool keepsRunningWithoutService = false;
};

// The table's instance and initialize for a service class with the usual accessor:
// T::getInstance() makes the object on first use, T::initialize(endpoint) binds it.
template <class T>
apps_service::AbstService* serviceInstance()
{
    return T::getInstance();
}

template <class T>
int initializeService(const zmqpp::endpoint_t& endpoint)
{
    return T::getInstance()->initialize(endpoint);
}

// The table of a service class with the usual accessor and message map (T::destroyInstance,
// T::kMsgmap, T::kMsgmapCount); the optional hooks stay null for the caller to set.
template <class T>
stSERVICE_PROGRAM_t serviceProgram(const char* program, const char* beginText)
{
    stSERVICE_PROGRAM_t table{program, beginText, serviceInstance<T>, initializeService<T>, T::destroyInstance,
                              T::kMsgmap, T::kMsgmapCount};
    return table;
}

// Runs the program: application object, signal handlers, logger defaults,
// single-instance check, the worker on its thread, the application's loop.
// The result is the process's exit status.
int runServiceProgram(int argc, char** argv, const stSERVICE_PROGRAM_t& program);

// The service-loop worker: creates the service object, binds, loads the map and runs the loop.
class ClSubMainThread : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettingsPollMs = 50;

    explicit ClSubMainThread(const stSERVICE_PROGRAM_t& program);
    ~ClSubMainThread() override;

public slots:
    // A request text for the hub (up to its first NUL), handed on as slotCommand(int, QString)
    // hands it; dropped while no service object exists.
    void slotCommand(int id, QByteArray arrCmd);
    // Starts the settings poll thread once; later calls only warn.
    void slotUpdateLoopTimer();

protected slots:
    void doMainLoop();
    void slotCommand(int id, QString jsonData);
    // One settings refresh while the service object exists.
    void slotUpdateSettings();

signals:
    void sigFinished();

private:
    friend int runServiceProgram(int argc, char** argv, const stSERVICE_PROGRAM_t& program);

    const stSERVICE_PROGRAM_t& m_program;
    // Queues a request through the program's send, or pushMessage without one.
    void sendToService(int id, const std::string& text);

    bool m_bPollingStarted = false;  // used on the one thread that emits the start signal
};

namespace am::service {

// Message 4 of a service that keeps a copy: "Invalid parameter" and -1 without data;
// for "update" and "already" refresh() (-1 when it does not answer 0), then, for
// "already", announced(); no reply otherwise.
int serveSharedMemoryAnnouncement(void* data, int length, const std::function<int()>& refresh,
                                  const std::function<void()>& announced);

// Message 4 as the services that keep no copy serve it: "Invalid parameter" and -1
// without data; one read of the block for "update" or "already" under
// "shared memory" ("Failed getSharedSetting" and -1 when it fails); else no reply.
int ON_IPC_SYSTEM_SHARED_MEMORY(void* data, int length, void* response, int responseLength);

// The text of a request's data field: up to its NUL, never past the field.
std::string requestText(const void* data);

// The word under "shared memory" of a message-4 body; "" for a body that is no
// JSON object or holds no string there.
std::string sharedMemoryWord(const void* data);

// Queues a message on the running service's outgoing queue: pushMessage's result, or -1
// (dropped) when no service exists.
int pushToService(int id, const std::string& text);

// Runs call on the running service object, which cannot be destroyed meanwhile:
// call's result, or ifNone when no service exists.
int withService(const std::function<int(apps_service::AbstService&)>& call, int ifNone);

// Runs step once the hub's requests already waiting in the running service's socket have been
// served, on its loop's thread (AbstService::afterWaitingRequests); at once when no service exists.
void afterHubRequests(std::function<void()> step);

// A request (id, text) answered as failed by its answer timer (on the loop's thread, after the
// hub's waiting requests were read) is taken back unless a hub has asked again since it went out;
// true when it was. A hub that gets it all the same answers it as not carried out: its start
// deadline has passed, and one that started it before then has had the time it needs to answer.
bool takeBack(int id, const std::string& text);
// The request (id, text) is taken back only while it still waits in the outgoing queue, sent to no
// hub socket (a hub that got it may be starting it); true when it was. On the loop's thread.
bool takeBackUnsent(int id, const std::string& text);

// The running service's exchange time (AbstService::exchangeMs); 0 without a service.
int64_t exchangeMs();

// A wait for the hub's verdict that began at exchange time since ran out its bound in the clock's
// time: step runs once boundMs of exchange time have passed too (a stall of the hub or of this
// process does not count), after the hub's waiting requests. At once without a service.
void whenExchanged(int64_t since, int boundMs, std::function<void()> step);

// A poll handler's count: true when the count before this call is a multiple of
// 1000 (the 1st, 1001st ... poll), the polls that are logged.
bool countPoll(std::atomic<int32_t>& counter);

}  // namespace am::service
