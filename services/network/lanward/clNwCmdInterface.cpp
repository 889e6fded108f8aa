// The LAN request engine: intake, per-client queues, the command in flight, answers and time-outs.
#include "clNwCmdInterface.h"

#include "AbstService.h"
#include "am_log.h"
#include "clLanRequests.h"
#include "clNwCmdConverter.h"
#include "clNwCmdExecutor.h"
#include "networkMessageIds.h"
#include "nwAnswer.h"
#include "serviceShell.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

using Json = am::json::Json;

// Takes a client's request from its bytes to its answer. receive parses it and answers reads and
// refusals itself; a command for the hub becomes m_CurrentCommand or joins its client's queue. One
// command is in flight at a time: trySend holds it, handOverHeldCommand gives it to the hub, and a
// hub answer, a verdict, a time-out, a hub loss or the stop ends it. The ending normally answers
// first and then calls sendNextCommand, which picks the next client. m_Mutex guards this state,
// and timer tokens tell a stale expiry from the current wait.
constexpr int kAnswerTimer = 0;
constexpr int kNoticeTimer = 1;
// Value of m_iWaitNotifyId while no verdict is awaited; otherwise that field holds the message id
// waited for. Being negative, it passes trySend's ">= 0" test as no wait.
constexpr int32_t kNoWait = -1000;

// Words accepted besides the converter's own commandWords(). A word found in neither is refused as
// NOT_FOUND before the settings are read.
const char* const kExtraWords[] = {"network actual", "version", "mount", "lens"};
// For these commands a successful hub answer is not the end: recvIPCCommand then waits for a
// notice with the verdict, and only that or its time-out answers the client.
const char* const kNotifyWords[] = {"resolution", "still capture", "record", "switch input"};

std::string text(const Json& value)
{
    return am::json::dump(value);
}

// Builds the error body without a command word around it, for input from which no word could be
// taken: errorAnswer files the body under the empty key, and only that member is returned.
Json plainError(int code)
{
    Json body = am::lan::errorAnswer("", code);
    return body[""];
}

// {"status": "ng"} with "error" and "result" of a hub code.
void addCode(Json& body, const Json& code)
{
    // Without a numeric code the body stays as it is, so the client gets the bare "ng" unless the
    // caller adds a result.
    if (code.is_number()) {
        const Json error = plainError(am::json::intValue(code));
        body["error"] = error["error"];
        body["result"] = error["result"];
    }
}

}  // namespace

// Runs in the timer thread, reached through queued invokeMethod calls by name, so the QTimers are
// created in the thread where they fire. The parameter types have to match the Q_ARG types of the
// callers, as a mismatch shows only at run time.
void ClCommandTimers::start(int which, quint64 token, int ms)
{
    if (m_pTimers[which] == nullptr) {
        m_pTimers[which] = new QTimer(this);
        m_pTimers[which]->setSingleShot(true);
        // Connected once per timer and kept through restarts, so the handler reads the token at
        // expiry; a captured one would stay that of the first start.
        connect(m_pTimers[which], &QTimer::timeout, this, [this, which] {
            if (which == kAnswerTimer) {
                m_pOwner->commandTimeout(m_uTokens[which]);
            } else {
                m_pOwner->noticeTimeout(m_uTokens[which]);
            }
        });
    }
    m_uTokens[which] = token;
    m_pTimers[which]->start(ms);
}

// Does nothing for a timer not yet created. The call is queued, so the timer may already have
// fired when it arrives; the token check in the owner covers that case.
void ClCommandTimers::stop(int which)
{
    if (m_pTimers[which] != nullptr) {
        m_pTimers[which]->stop();
    }
}

ClNetworkCommandInterface* ClNetworkCommandInterface::getInstance()
{
    // Created on the first call, under the language's one-time initialisation of local statics.
    // Only the pointer is static, so the object is not destroyed at exit.
    static ClNetworkCommandInterface* instance = new ClNetworkCommandInterface();
    return instance;
}

ClNetworkCommandInterface::ClNetworkCommandInterface() = default;

ClNetworkCommandInterface::~ClNetworkCommandInterface()
{
    if (m_pTimerThread != nullptr) {
        // The thread must have ended before its QThread is deleted, since Qt aborts the program
        // when a running one is destroyed. Its finished signal has m_pTimers deleted.
        m_pTimerThread->quit();
        m_pTimerThread->wait();
        delete m_pTimerThread;
    }
}

void ClNetworkCommandInterface::initialize()
{
    m_pConverter = std::make_unique<ClNetworkCommandConverter>();
    m_pExecutor = std::make_unique<ClNetworkCommandExecutor>();
    // Set only after the executor exists: setSharedSettings, setReadySharedMemory and
    // getMacAddress test this flag before they use the pointer, so a true flag has to mean a
    // usable executor.
    m_bExecutorReady.store(true);
    m_IsSending = false;
    resetCurrentCommand();
    m_iRequestId = am::request_life::requestIdsStart(m_iRequestIdStart);
    for (const std::string& word : ClNetworkCommandConverter::commandWords()) {
        m_Commands.insert(word);
    }
    for (const char* word : kExtraWords) {
        m_Commands.insert(word);
    }
    m_pTimerThread = new QThread();
    m_pTimerThread->setObjectName(QStringLiteral("command timers"));
    m_pTimers = new ClCommandTimers(this);
    // Moved before the thread starts, so that queued start and stop calls run in that thread's
    // event loop and not in the caller's.
    m_pTimers->moveToThread(m_pTimerThread);
    connect(m_pTimerThread, &QThread::finished, m_pTimers, &QObject::deleteLater);
    m_pTimerThread->start(QThread::InheritPriority);
    for (const char* word : kNotifyWords) {
        m_NotifyCommands.insert(word);
    }
    m_iWaitNotifyId = kNoWait;
}

void ClNetworkCommandInterface::setSharedSettings(stAllSettingValue_t settings)
{
    // A block that comes before initialize() is dropped. receive reads the shared settings anew
    // for each request that gets that far, so nothing has to be kept here.
    if (!m_bExecutorReady.load()) {
        LOG_ERROR_RUN("CommandExecutor is NULL");
        return;
    }
    m_pExecutor->setSharedSettings(settings);
}

void ClNetworkCommandInterface::setReadySharedMemory(bool ready)
{
    if (!m_bExecutorReady.load()) {
        LOG_ERROR_RUN("CommandExecutor is NULL");
        return;
    }
    m_pExecutor->setReadySharedMemory(ready);
}

std::string ClNetworkCommandInterface::getMacAddress()
{
    if (!m_bExecutorReady.load()) {
        LOG_ERROR_RUN("executor is null");
        return {};
    }
    return m_pExecutor->getMacAddress();
}

void ClNetworkCommandInterface::notifyFakeStandby()
{
    emit sigFakeStandbyNotify();
}

// Gives the command word under which answers are filed. Empty for a non-object or an empty object,
// such as the request of a reset command.
std::string ClNetworkCommandInterface::firstWord(const Json& request)
{
    if (!request.is_object() || request.empty()) {
        return {};
    }
    return request.begin().key();
}

void ClNetworkCommandInterface::answer(const Json& body, const std::string& route)
{
    const std::string bytes = text(body);
    // Counted before it leaves, so that its connection is busy until the answer is written.
    am::lan::answerSent(QString::fromStdString(route), static_cast<qint64>(bytes.size()));
    // Sent with the route and not the client's address, since one client may have several
    // connections and the answer belongs to the one that asked.
    emit sigNetworkResponseCommand(QByteArray(bytes.data(), static_cast<int>(bytes.size())),
                                   QString::fromStdString(route));
}

void ClNetworkCommandInterface::answerFor(const stNetworkCommand_t& command, const Json& body)
{
    // Only commands of the "network" service have a way back to a client; for any other sender the
    // answer is logged as an error and not sent.
    if (command.strService == "network") {
        answer(body, command.strRoute);
    } else {
        LOG_ERROR_RUN("Unknown sender service: %s", command.strService.c_str());
    }
}

// Leaves m_IsSending, the timers and the awaited notice to the caller. A path that goes on to
// sendNextCommand leaves the flag to it; one that does not has to clear the flag itself.
void ClNetworkCommandInterface::resetCurrentCommand()
{
    m_CurrentCommand = stNetworkCommand_t{};
    m_bHeld = false;
}

// address: the route of the connection the request came on; its client's address is the one the
// queues, the hub's "addr" and the log lines know.
void ClNetworkCommandInterface::slotReceiveData(QByteArray data, QString address, QString svc)
{
    // Holds back requests only while all of this is true: no word from the hub yet, the LAN side
    // not ready, and a hub known to run. Without m_hubRuns nothing is held back on this ground.
    const bool hubToSpeak = !m_bHeardHub.load() && !apps_service::lanward::isReady() && m_hubRuns && m_hubRuns();
    // The function holds copies of its arguments, because it may run after this slot has returned.
    // When wait() gives false the request is received at once.
    if (!m_hubWordWait.wait(hubToSpeak, [this, data, address, svc] { receive(data, address, svc); })) {
        receive(data, address, svc);
    }
}

void ClNetworkCommandInterface::hubHeard()
{
    // The exchange lets only the first word post the release. It is queued to this object's
    // thread, so the hub's caller does not run the waiting requests itself.
    if (!m_bHeardHub.exchange(true)) {
        QMetaObject::invokeMethod(this, [this] { m_hubWordWait.goOn(true); }, Qt::QueuedConnection);
    }
}

void ClNetworkCommandInterface::receive(const QByteArray& data, const QString& address, const QString& svc)
{
    // Done with when this returns: answered, queued, handed on or dropped; until then its connection is busy.
    const struct Taken {
        const QString& route;
        qint64 bytes;
        // As the first local it is destroyed last, after the mutex lock taken further down. A
        // queued command is therefore already visible to hasCommandOf when the request's own count
        // goes, and the connection never looks idle in between.
        ~Taken() { am::lan::requestTaken(route, bytes); }
    } taken{address, data.size()};
    const std::string route = address.toStdString();
    const std::string addr = am::lan::routeClient(route);
    // The lines this request causes are its client's: another client's new text is not kept out by it.
    const LogRunSource logSource(addr.c_str());
    const std::string service = svc.toStdString();
    LOG_DEBUG("parseCommand: %.*s", kLogLineBytes, data.constData());
    LOG_DEBUG("address: %s", addr.c_str());

    const QByteArray decoded = percentDecoded(data);
    // A plain string is valid JSON but no object, so it gets no answer, as the other non-objects
    // below; testing it here saves the parse.
    if (isPlainString(decoded)) {
        return;
    }
    std::string error;
    Json request = am::json::parse(std::string(decoded.constData(), static_cast<std::size_t>(decoded.size())), &error);
    auto refuse = [&](const Json& body) {
        LOG_ERROR_RUN("%.*s", kLogLineBytes, text(body).c_str());
        answer(body, route);
    };
    // Unparsable bytes give no command word, so the client gets the bare error body; the parser's
    // own message goes only to the log.
    if (request.is_discarded()) {
        LOG_ERROR_RUN("error message: %s", error.c_str());
        refuse(plainError(am::lan::LAN_ERROR_NOT_FOUND));
        return;
    }
    if (!request.is_object()) {
        return;
    }
    if (request.empty()) {
        LOG_ERROR_RUN("empty json");
        refuse(plainError(am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY));
        return;
    }
    am::lan::keepFirstMember(request);
    const std::string word = request.begin().key();
    // Refers into request, which must not be changed from here on; the word above is a copy.
    const Json& value = request.begin().value();
    LOG_DEBUG("command, %.*s: %.*s", kLogLineBytes, word.c_str(), kLogLineBytes, text(value).c_str());
    if (m_Commands.count(word) == 0) {
        LOG_ERROR_RUN("Unknown command: %.*s", kLogLineBytes, text(request).c_str());
        refuse(am::lan::errorAnswer(word, am::lan::LAN_ERROR_NOT_FOUND));
        return;
    }
    LOG_DEBUG("recvCommand %s: %s", word.c_str(), text(value).c_str());
    if (!apps_service::lanward::isReady()) {
        // At the stop no hub takes it any more (what waited for the hub's first word included): not
        // carried out, as a stopping service answers what no hub took.
        refuse(am::lan::errorAnswer(word, am::request_life::stopping() ? am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY
                                                                       : am::lan::LAN_ERROR_BUSY));
        return;
    }
    stAllSettingValue_t settings{};
    if (!apps_service::getSharedSetting(&settings)) {
        LOG_ERROR_RUN("Failed getSharedSetting");
        refuse(am::lan::errorAnswer(word, am::lan::LAN_ERROR_BUSY));
        return;
    }
    m_pExecutor->setSharedSettings(settings);
    // An announcement that came before initialize() found no executor to mark ready.
    m_pExecutor->setReadySharedMemory(true);

    // Reads are answered here from the settings, without the hub, the queues or m_Mutex. A
    // "status" can therefore be answered ahead of a command the same client sent earlier.
    if (value.is_string() && (value.get<std::string>() == "get" || value.get<std::string>() == "status")) {
        const Json body = value.get<std::string>() == "get" ? m_pExecutor->getSettings(request)
                                                             : m_pExecutor->getStatus(request);
        LOG_DEBUG("%s", text(body).c_str());
        answer(body, route);
        return;
    }

    const int32_t id = am::request_life::nextRequestId(m_iRequestId);
    Json out;
    // A negative message id means that the request could not be converted; out then holds the
    // finished error answer and no command for the hub.
    const int messageId = m_pConverter->convertCommand(request, out, id, addr, service);
    LOG_DEBUG("out : %s", text(out).c_str());
    if (messageId < 0) {
        answer(out, route);
        return;
    }
    // Stored only after a successful conversion. The id is also in the outgoing message, and
    // recvIPCCommand matches the hub's answer by it.
    m_iRequestId = id;
    const int32_t arrived = ipcMonotonicMs();
    // Two arrival times are kept: the monotonic one bounds the client's answer time, and the
    // exchange time bounds the wait for a verdict. The last field is the latest moment at which a
    // hub may still start the command.
    stNetworkCommand_t record{messageId, id, out, request, addr, service, route, arrived, am::service::exchangeMs(),
                              ipcStartDeadline(arrived, m_iAnswerTimeoutMs, m_NotifyCommands.count(word) != 0)};

    QMutexLocker lock(&m_Mutex);
    if (am::request_life::stopping() && !(m_IsSending && m_CurrentCommand.strRoute == route)) {
        // No hub will carry it out: the service stops. Behind a command its hub has, on the same
        // connection, it waits for that one's answer.
        LOG_ERROR_RUN("The service stops: not carried out: %s", text(out).c_str());
        refuse(am::lan::errorAnswer(word, am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY));
        return;
    }
    // With nothing in flight the command is tried at once. A refusal changes no sending state, so
    // answering it is enough and the engine stays idle.
    if (!m_IsSending) {
        const int refused = trySend(record);
        if (refused != 0) {
            answerFor(record, am::lan::errorAnswer(word, refused));
        }
        return;
    }
    auto found = m_CommandQueues.find(addr);
    if (found == m_CommandQueues.end()) {
        m_CommandQueues[addr].push_back(record);
        LOG_INFO_RUN("push command queue[%s](1): %s", addr.c_str(), text(out).c_str());
        return;
    }
    std::deque<stNetworkCommand_t>& queue = found->second;
    // The limit is per client address, so a client with a full queue does not take places from the
    // others.
    if (static_cast<int>(queue.size()) >= kQueueLimit) {
        LOG_ERROR_RUN("Queue size over, send error response");
        refuse(am::lan::errorAnswer(word, am::lan::LAN_ERROR_BUSY));
        return;
    }
    // Only the newest waiting command is compared: A after A is refused, while A, B, A are all
    // queued. back() is valid because a queue is erased as soon as it runs empty.
    if (queue.back().jsonRequest == request) {
        LOG_WARN_RUN("Polling same request: %s", text(request).c_str());
        refuse(am::lan::errorAnswer(word, am::lan::LAN_ERROR_BUSY));
        return;
    }
    queue.push_back(record);
    LOG_INFO_RUN("push command queue[%s](%d): %s", addr.c_str(), static_cast<int>(queue.size()), text(out).c_str());
}

// Makes the command the current one and returns 0, or returns the LAN error for the caller to
// send. State changes only after the last check, so a refusal leaves nothing to undo. The caller
// holds m_Mutex and has no other command in flight.
int ClNetworkCommandInterface::trySend(const stNetworkCommand_t& command)
{
    const int id = command.iMessageId;
    // The device's state is judged when the command is about to go and not when it was queued,
    // since commands before it may have changed that state.
    if ((id == IPC_NETWORK_RESOLUTION_SET || id == IPC_NETWORK_ASPECTRATIO_SET) && !m_pExecutor->isCameraOutput()) {
        LOG_ERROR_RUN("Camera output now");
        return am::lan::LAN_ERROR_BUSY;
    }
    if ((id == IPC_NETWORK_ANTIREFLECTION_ACTION || id == IPC_NETWORK_APATURE_SET) &&
        !m_pExecutor->isSwitchInputCamera()) {
        LOG_ERROR_RUN("It\u2019s only to change on Camera output");
        return am::lan::LAN_ERROR_BUSY;
    }
    if (id == IPC_NETWORK_CAPTURE_ACTION && m_pExecutor->isRecording()) {
        LOG_ERROR_RUN("Camera recording now");
        return am::lan::LAN_ERROR_BUSY;
    }
    // Nothing new starts while a verdict is awaited, so whoever ends that wait has to set kNoWait
    // before calling sendNextCommand; otherwise the whole queue would be refused as busy.
    if (m_iWaitNotifyId >= 0) {
        LOG_ERROR_RUN("Waiting system response now!");
        return am::lan::LAN_ERROR_BUSY;
    }
    const std::string body = text(command.jsonIpcMessage);
    if (ipcDeadlinePassed(command.iStartBy)) {
        // No hub can serve it in its client's time any more: answered, never carried out.
        LOG_ERROR_RUN("Too late to be served in its answer time: %s", body.c_str());
        return am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY;
    }
    if (!m_sender) {
        return am::lan::LAN_ERROR_BUSY;
    }
    // The check is optional. A non-zero result goes to the client unchanged, so it has to be a LAN
    // error code.
    if (const int refused = m_check ? m_check(id, body) : 0; refused != 0) {
        return refused;
    }
    // Held until the service loop answers the hub's next request with it (handOverHeldCommand).
    m_IsSending = true;
    m_CurrentCommand = command;
    m_bHeld = true;
    LOG_DEBUG("send command: %s", body.c_str());
    // Started when the command is held and not when it is handed over, so waiting for the hub's
    // next request uses up the client's time. It reads m_CurrentCommand, which must be set first.
    startAnswerTimer();
    return 0;
}

void ClNetworkCommandInterface::handOverHeldCommand()
{
    QMutexLocker lock(&m_Mutex);
    // Once the service stops nothing goes to a hub: the stop answers a held command.
    if (!m_IsSending || !m_bHeld || am::request_life::stopping()) {
        return;
    }
    const std::string body = text(m_CurrentCommand.jsonIpcMessage);
    // A hub starts it only while it can still answer within the client's time.
    const bool late = ipcDeadlinePassed(m_CurrentCommand.iStartBy);
    // A late command never reaches the sender, because the test stops at late. The client is told
    // MECHANICAL_ABNORMALITY for lateness and BUSY for a sender that refused.
    if (late || m_sender(m_CurrentCommand.iMessageId, body, m_CurrentCommand.iStartBy) != 0) {
        if (late) {
            LOG_ERROR_RUN("Too late to be served in its answer time: %s", body.c_str());
        }
        // Copied because resetCurrentCommand wipes the original, and the answer and the next turn
        // still need its route, request and address.
        const stNetworkCommand_t refused = m_CurrentCommand;
        stopAnswerTimer();
        resetCurrentCommand();
        answerFor(refused, am::lan::errorAnswer(firstWord(refused.jsonRequest),
                                                late ? am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY : am::lan::LAN_ERROR_BUSY));
        sendNextCommand(refused.strAddress);
        return;
    }
    // From here recvIPCCommand accepts an answer to this command. An answer that comes very fast
    // waits for m_Mutex, so it cannot find the command still marked as held.
    m_bHeld = false;
    LOG_DEBUG("handed to the hub: %s", body.c_str());
}

// Called with m_Mutex held once a command has ended. Starts a waiting command or leaves the engine
// idle. The address is taken by value because the loop moves it on.
void ClNetworkCommandInterface::sendNextCommand(std::string address)
{
    if (am::request_life::stopping()) {
        // Nothing goes to a hub any more: what waits is answered, in its order on each connection.
        const std::vector<stNetworkCommand_t> waiting = takeQueued([](const stNetworkCommand_t&) { return true; });
        // The engine is put to idle before the answers go out. takeQueued has already emptied the
        // queues, so the commands answered below are no longer in the state.
        m_IsSending = false;
        resetCurrentCommand();
        for (const stNetworkCommand_t& command : waiting) {
            LOG_ERROR_RUN("The service stops: not carried out: %s", text(command.jsonIpcMessage).c_str());
            answerNotDone(command);
        }
        return;
    }
    for (;;) {
        // Another client first, taken in turn after this one, so that no client waits
        // behind two that keep sending; this client's own queue only when no other has one.
        auto chosen = m_CommandQueues.upper_bound(address);
        // Turns go round in address order. With queues of A, B and C, B follows A, and after C the
        // search wraps to A; with only A's queue left, A is served again.
        if (chosen == m_CommandQueues.end()) {
            chosen = m_CommandQueues.begin();
        }
        if (chosen != m_CommandQueues.end() && chosen->first == address) {
            chosen = std::next(chosen) != m_CommandQueues.end() ? std::next(chosen) : m_CommandQueues.begin();
        }
        if (chosen == m_CommandQueues.end()) {
            resetCurrentCommand();
            m_IsSending = false;
            return;
        }
        stNetworkCommand_t command = chosen->second.front();
        chosen->second.pop_front();
        // No empty queue stays in the map, so front() here and back() in receive are valid for
        // each queue found.
        if (chosen->second.empty()) {
            m_CommandQueues.erase(chosen);
        }
        m_IsSending = false;
        const int refused = trySend(command);
        if (refused == 0) {
            LOG_INFO_RUN("send next command from queue[%s]: %s", command.strAddress.c_str(),
                     text(command.jsonIpcMessage).c_str());
            return;
        }
        // A refused command is answered and the search goes on from its client, so one refusal
        // does not hold up the rest. Each round removes a command, so the loop ends.
        resetCurrentCommand();
        answerFor(command, am::lan::errorAnswer(firstWord(command.jsonRequest), refused));
        address = command.strAddress;
    }
}

int ClNetworkCommandInterface::answerTimeLeft(const stNetworkCommand_t& command) const
{
    // The unsigned difference stays right when the 32-bit clock wraps: arrived at 2147483000 and
    // read 1000 ms later as -2147483296, it still gives 1000. With a time-out of 30000 that leaves
    // 29000. A negative difference counts as 0, so the result never exceeds the full time-out.
    const int32_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(ipcMonotonicMs()) - static_cast<uint32_t>(command.iArrivedMs));
    return std::max(0, m_iAnswerTimeoutMs - std::max(0, elapsed));
}

void ClNetworkCommandInterface::startAnswerTimer()
{
    // Both timers draw tokens from one counter, so each start has its own number; 0 stands for no
    // wait. The token is set at once, although the timer starts only when its thread handles the
    // queued call.
    m_uAnswerToken = ++m_uNextToken;
    if (m_pTimers != nullptr) {
        // The client's 30 s count from the request's arrival, however long it waited here or for a hub.
        QMetaObject::invokeMethod(m_pTimers, "start", Qt::QueuedConnection, Q_ARG(int, kAnswerTimer),
                                  Q_ARG(quint64, m_uAnswerToken), Q_ARG(int, std::max(1, answerTimeLeft(m_CurrentCommand))));
    }
}

void ClNetworkCommandInterface::stopAnswerTimer()
{
    // Clearing the token is what ends the wait. The queued stop may come too late, but
    // commandTimedOut ignores an expiry whose token is no longer current.
    m_uAnswerToken = 0;
    if (m_pTimers != nullptr) {
        QMetaObject::invokeMethod(m_pTimers, "stop", Qt::QueuedConnection, Q_ARG(int, kAnswerTimer));
    }
}

void ClNetworkCommandInterface::startNoticeTimer()
{
    m_uNoticeToken = ++m_uNextToken;
    if (m_pTimers != nullptr) {
        // What is left of the wait in exchange time: begun at 10000 with a time-out of 30000, at
        // 15000 it is 25000. An overdue wait still gets 1 ms and so ends through the timer as
        // usual.
        const int64_t left = m_iNoticeSince + m_iNoticeTimeoutMs - am::service::exchangeMs();
        QMetaObject::invokeMethod(m_pTimers, "start", Qt::QueuedConnection, Q_ARG(int, kNoticeTimer),
                                  Q_ARG(quint64, m_uNoticeToken),
                                  Q_ARG(int, static_cast<int>(std::clamp<int64_t>(left, 1, m_iNoticeTimeoutMs))));
    }
}

void ClNetworkCommandInterface::stopNoticeTimer()
{
    m_uNoticeToken = 0;
    if (m_pTimers != nullptr) {
        QMetaObject::invokeMethod(m_pTimers, "stop", Qt::QueuedConnection, Q_ARG(int, kNoticeTimer));
    }
}

// Ends the command in flight with the hub's answer, or moves it on to the wait for its verdict.
// The message must carry addr, id and dest, and all three must match that command; anything else
// is logged and dropped.
void ClNetworkCommandInterface::recvIPCCommand(Json message, bool success)
{
    if (!message.is_object()) {
        LOG_ERROR_RUN("Invalid command: %s", text(message).c_str());
        return;
    }
    const Json& addr = am::json::member(message, "addr");
    const Json& id = am::json::member(message, "id");
    const Json& dest = am::json::member(message, "dest");
    if (!addr.is_string()) {
        LOG_ERROR_RUN("%s not found: %s", "addr", text(message).c_str());
        return;
    }
    if (!id.is_number()) {
        LOG_ERROR_RUN("%s not found: %s", "id", text(message).c_str());
        return;
    }
    if (!dest.is_string()) {
        LOG_ERROR_RUN("%s not found: %s", "dest", text(message).c_str());
        return;
    }
    QMutexLocker lock(&m_Mutex);
    // After a time-out m_CurrentCommand is empty or another command, so a late answer fails the id
    // test. A second answer during the verdict's wait is dropped as well.
    const int requestId = am::json::intValue(id);
    // A command still held here has reached no hub: an answer with its id is another's.
    if (!m_IsSending || m_bHeld || m_iWaitNotifyId != kNoWait || requestId != m_CurrentCommand.iRequestId) {
        LOG_ERROR_RUN("RequestID not matched: %d", requestId);
        return;
    }
    if (dest.get<std::string>() != m_CurrentCommand.strService) {
        LOG_ERROR_RUN("Service not matched: %s", dest.get<std::string>().c_str());
        return;
    }
    if (addr.get<std::string>() != m_CurrentCommand.strAddress) {
        LOG_ERROR_RUN("Address not matched: %s", addr.get<std::string>().c_str());
        return;
    }
    stopAnswerTimer();
    const std::string word = firstWord(m_CurrentCommand.jsonRequest);
    // The client hears nothing yet. m_IsSending and m_CurrentCommand stay set, so later commands
    // queue up until the verdict or its time-out. A failed answer brings no verdict and is passed
    // on below.
    if (m_NotifyCommands.count(word) != 0 && success) {
        m_iWaitNotifyId = m_CurrentCommand.iMessageId;
        // The verdict's wait counts from the request's arrival too, in exchange time (a stall of a
        // hub that holds it hardly counts; with no hub at all it runs with the clock).
        m_iNoticeSince = m_CurrentCommand.iArrivedExchangeMs;
        LOG_INFO_RUN("Starting wait response...");
        startNoticeTimer();
        return;
    }
    Json body = Json::object();
    bool powerOff = false;
    if (success) {
        body["status"] = "ok";
        const Json& power = am::json::member(m_CurrentCommand.jsonRequest, "power");
        // Counts as a power-off only when the client asked for "off" and the hub's answer names
        // "power" too; a successful "power" request with another value ends like any other
        // command.
        powerOff = message.contains("power") && power.is_string() && power.get<std::string>() == "off";
        if (powerOff) {
            LOG_DEBUG("power off flg:true");
        }
    } else {
        body["status"] = "ng";
        const Json& info = am::json::member(message, "info");
        if (info.is_object()) {
            addCode(body, am::json::member(info, "value"));
            const Json& detail = am::json::member(info, "detail");
            if (detail.is_string()) {
                // The text that belongs to the numeric code wins; the hub's detail becomes the
                // result only when there was no code, and is logged in both cases.
                if (!body.contains("result")) {
                    body["result"] = detail;
                }
                LOG_ERROR_RUN("detail: %s", detail.get<std::string>().c_str());
            }
        }
    }
    const Json reply = Json::object({{word, body}});
    LOG_DEBUG("%s", text(reply).c_str());
    // Taken before a power-off resets the current command, since the answer below still needs the
    // route.
    const stNetworkCommand_t ended = m_CurrentCommand;
    if (powerOff) {
        // A power-off empties the queues and leaves the engine idle before sigFakeDeath goes out,
        // and sendNextCommand is skipped, so no queued command follows it to the hub.
        m_IsSending = false;
        m_CommandQueues.clear();
        resetCurrentCommand();
    }
    if (dest.get<std::string>() == "network") {
        if (powerOff) {
            LOG_DEBUG("sigFakeDeath");
            emit sigFakeDeath();
        }
        // A power-off's client is answered too: its connection closes once the answer is written.
        answer(reply, ended.strRoute);
    } else {
        LOG_ERROR_RUN("Unknown sender service: %s", dest.get<std::string>().c_str());
    }
    // After the answer: what the next step answers at once on this connection comes behind it.
    if (!powerOff) {
        sendNextCommand(addr.get<std::string>());
    }
}

void ClNetworkCommandInterface::recvIPCNotifyCommand(Json message, _eZuvoMsgApi_s kind, bool ok)
{
    if (!message.is_object()) {
        LOG_ERROR_RUN("Invalid command: %s", text(message).c_str());
        return;
    }
    QMutexLocker lock(&m_Mutex);
    // The kind of notice has to be the message id of the command that waits. While none waits the
    // field is kNoWait, so the other notices of the device pass without a log line.
    if (m_iWaitNotifyId != static_cast<int32_t>(kind)) {
        return;
    }
    stopNoticeTimer();
    m_iWaitNotifyId = kNoWait;
    const std::string word = firstWord(m_CurrentCommand.jsonRequest);
    Json body = Json::object();
    if (ok) {
        body["status"] = "ok";
    } else {
        body["status"] = "ng";
        // In a notice the error code stands under the command's own word as "result", whereas a
        // direct hub answer has it in "info" under "value".
        const Json& inner = am::json::member(message, word);
        if (inner.is_object()) {
            addCode(body, am::json::member(inner, "result"));
        }
    }
    const Json reply = Json::object({{word, body}});
    LOG_DEBUG("%s", text(reply).c_str());
    const stNetworkCommand_t ended = m_CurrentCommand;
    answerFor(ended, reply);
    sendNextCommand(ended.strAddress);
}

// Called in the timer thread when the clock time is up. That alone does not end the wait:
// whenExchanged calls back once the time-out has also passed in exchange time. The lock is
// released before, as the callback takes it itself.
void ClNetworkCommandInterface::noticeTimeout(quint64 token)
{
    int64_t since = 0;
    {
        QMutexLocker lock(&m_Mutex);
        since = m_iNoticeSince;
    }
    am::service::whenExchanged(since, m_iNoticeTimeoutMs, [this, token] { noticeTimedOut(token); });
}

void ClNetworkCommandInterface::noticeTimedOut(quint64 token)
{
    QMutexLocker lock(&m_Mutex);
    // A wait the verdict ended already is no time-out.
    if (m_iWaitNotifyId == kNoWait || token != m_uNoticeToken) {
        return;
    }
    LOG_ERROR_RUN("Network command timeout for notify response");
    // Cleared before sendNextCommand, because trySend refuses each command as busy while a verdict
    // is awaited.
    m_iWaitNotifyId = kNoWait;
    m_uNoticeToken = 0;
    const stNetworkCommand_t ended = m_CurrentCommand;
    const Json reply = am::lan::errorAnswer(firstWord(ended.jsonRequest), am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY);
    LOG_ERROR_RUN("%s", text(reply).c_str());
    answerFor(ended, reply);
    sendNextCommand(ended.strAddress);
}

void ClNetworkCommandInterface::expireUnservable()
{
    QMutexLocker lock(&m_Mutex);
    // Expired commands are removed from their queues before the first answer goes out, so none of
    // them can be chosen for sending afterwards.
    const std::vector<stNetworkCommand_t> expired = takeQueued([this](const stNetworkCommand_t& command) {
        return ipcDeadlinePassed(command.iStartBy) &&
               am::request_life::answerAtDeadline(m_IsSending, m_CurrentCommand.strRoute, command.strRoute);
    });
    for (const stNetworkCommand_t& command : expired) {
        LOG_ERROR_RUN("Too late to be served in its answer time: %s", text(command.jsonIpcMessage).c_str());
        answerNotDone(command);
    }
    // The one in flight is taken back only while no hub socket has it: one that got it answers it.
    if (!m_IsSending || m_iWaitNotifyId != kNoWait || m_uAnswerToken == 0 || !ipcDeadlinePassed(m_CurrentCommand.iStartBy)) {
        return;
    }
    const std::string body = text(m_CurrentCommand.jsonIpcMessage);
    // A held command has not left this engine and can simply be dropped. One already handed over
    // must first be taken back; if that fails it stays in flight and its hub answers.
    if (!m_bHeld && !am::service::takeBackUnsent(m_CurrentCommand.iMessageId, body)) {
        return;
    }
    LOG_ERROR_RUN("Too late to be served in its answer time: %s", body.c_str());
    stopAnswerTimer();
    const stNetworkCommand_t ended = m_CurrentCommand;
    resetCurrentCommand();
    answerNotDone(ended);
    sendNextCommand(ended.strAddress);
}

void ClNetworkCommandInterface::stopTimers()
{
    // Ends both waits, whichever of them is running. The caller holds m_Mutex and then answers or
    // drops the command.
    stopAnswerTimer();
    if (m_iWaitNotifyId != kNoWait) {
        stopNoticeTimer();
        m_iWaitNotifyId = kNoWait;
    }
}

std::vector<stNetworkCommand_t> ClNetworkCommandInterface::takeQueued(
    const std::function<bool(const stNetworkCommand_t&)>& matches)
{
    std::vector<stNetworkCommand_t> taken;
    // Collects by client in address order, with each client's commands in the order of their
    // arrival. Emptied queues are erased on the way, as the rest of the engine expects. The caller
    // holds m_Mutex.
    for (auto queue = m_CommandQueues.begin(); queue != m_CommandQueues.end();) {
        auto& commands = queue->second;
        for (auto it = commands.begin(); it != commands.end();) {
            if (matches(*it)) {
                taken.push_back(*it);
                it = commands.erase(it);
            } else {
                ++it;
            }
        }
        queue = commands.empty() ? m_CommandQueues.erase(queue) : std::next(queue);
    }
    return taken;
}

void ClNetworkCommandInterface::answerNotDone(const stNetworkCommand_t& command)
{
    answerFor(command, am::lan::errorAnswer(firstWord(command.jsonRequest), am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY));
}

// Returns true only while the hub still owes the answer of the command in flight, so the stop has
// something to wait for. False means that nothing is in flight any more and the waiting commands
// have been answered.
bool ClNetworkCommandInterface::answerHeldAtStop()
{
    // What waits for the hub's first word is answered now (-3): nothing goes to a hub any more.
    QMetaObject::invokeMethod(this, [this] { m_hubWordWait.goOn(true); }, Qt::QueuedConnection);
    QMutexLocker lock(&m_Mutex);
    if (!m_IsSending) {
        return false;
    }
    if (!m_stopCheck(inFlight())) {
        // -3 for it, then for what waits (sendNextCommand while stopping).
        stopTimers();
        const stNetworkCommand_t ended = m_CurrentCommand;
        resetCurrentCommand();
        answerNotDone(ended);
        sendNextCommand(ended.strAddress);
        return false;
    }
    LOG_INFO_RUN("Stopping: the command in flight is with its hub: its answer is waited for: %s",
                 text(m_CurrentCommand.jsonIpcMessage).c_str());
    // What waits on another connection owes no answer before it: answered now.
    const std::vector<stNetworkCommand_t> unowed = takeQueued(
        [this](const stNetworkCommand_t& command) { return command.strRoute != m_CurrentCommand.strRoute; });
    // Commands on the same connection as the one in flight stay queued, so their answers come
    // behind its own; sendNextCommand sends them when it ends.
    for (const stNetworkCommand_t& command : unowed) {
        answerNotDone(command);
    }
    return true;
}

// Ends the wait that answerHeldAtStop left open. The command gets no answer, as this engine cannot
// tell whether the hub carried it out.
void ClNetworkCommandInterface::giveUpHeldAtStop()
{
    QMutexLocker lock(&m_Mutex);
    if (!m_IsSending) {
        return;
    }
    LOG_INFO_RUN("Stopping: no answer of its hub in the stop's time: no answer for the command in flight: %s",
                 text(m_CurrentCommand.jsonIpcMessage).c_str());
    // Its hub's late answer matches nothing; what waits behind it is answered (sendNextCommand while stopping).
    stopTimers();
    const std::string address = m_CurrentCommand.strAddress;
    resetCurrentCommand();
    sendNextCommand(address);
}

bool ClNetworkCommandInterface::hasCommandOf(const std::string& route)
{
    QMutexLocker lock(&m_Mutex);
    // Under the lock: a request moves into a queue, and a command ends in its answer, while it is held.
    if (am::lan::holdsAnything(QString::fromStdString(route))) {
        return true;
    }
    if (m_IsSending && m_CurrentCommand.strRoute == route) {
        return true;
    }
    for (const auto& queue : m_CommandQueues) {
        // Queues are kept by client address, and one client may have several connections, so the
        // route of each entry has to be compared.
        for (const stNetworkCommand_t& command : queue.second) {
            if (command.strRoute == route) {
                return true;
            }
        }
    }
    return false;
}

// Describes the current command for the decisions at a stop, a hub loss or a time-out. The queue
// is asked only about a command that was handed over and awaits no verdict; without m_queuedCheck
// it counts as not queued. The caller holds m_Mutex.
am::request_life::stIN_FLIGHT_t ClNetworkCommandInterface::inFlight()
{
    am::request_life::stIN_FLIGHT_t flight;
    flight.messageId = m_CurrentCommand.iMessageId;
    flight.body = text(m_CurrentCommand.jsonIpcMessage);
    flight.held = m_bHeld;
    flight.awaitsVerdict = m_iWaitNotifyId != kNoWait;
    flight.queued = !m_bHeld && !flight.awaitsVerdict && m_queuedCheck && m_queuedCheck(flight.messageId, flight.body);
    return flight;
}

// First of two steps: notes which wait is running, then lets pending hub requests be handled
// before the second step judges. The reason is kept as a bare pointer until then, so it has to
// outlive this call, as a literal does.
void ClNetworkCommandInterface::failCommandInFlight(const char* reason, bool stalled,
                                                    std::function<bool(const std::string&)> holderGone)
{
    quint64 answerToken = 0;
    quint64 noticeToken = 0;
    {
        QMutexLocker lock(&m_Mutex);
        if (!m_IsSending) {
            return;
        }
        answerToken = m_uAnswerToken;
        noticeToken = m_uNoticeToken;
    }
    // The hub may have answered before it went: that answer, still in the socket, wins.
    am::service::afterHubRequests([this, reason, stalled, holderGone = std::move(holderGone), answerToken, noticeToken] {
        failCommandInFlight(reason, stalled, holderGone, answerToken, noticeToken);
    });
}

void ClNetworkCommandInterface::failCommandInFlight(const char* reason, bool stalled,
                                                    const std::function<bool(const std::string&)>& holderGone,
                                                    quint64 answerToken, quint64 noticeToken)
{
    QMutexLocker lock(&m_Mutex);
    // Every hand-over, answer and verdict starts or stops a timer: with either token changed the
    // lost hub is no longer the one that has the command.
    if (!m_IsSending || answerToken != m_uAnswerToken || noticeToken != m_uNoticeToken) {
        return;
    }
    // A returned text is the reason to keep the command, and its timers run on; null means that it
    // fails now and the next client gets its turn.
    if (const char* kept = am::request_life::keptAfterHubLoss(inFlight(), stalled, holderGone)) {
        LOG_INFO_RUN("%s: %s", reason, kept);
        return;
    }
    LOG_WARN_RUN("%s: the command in flight fails: %s", reason, text(m_CurrentCommand.jsonIpcMessage).c_str());
    stopTimers();
    const stNetworkCommand_t ended = m_CurrentCommand;
    resetCurrentCommand();
    answerNotDone(ended);
    sendNextCommand(ended.strAddress);
}

// The verdict on the time-out comes only after the hub's pending requests, so an answer that has
// already arrived still counts. It then clears the token, and commandTimedOut finds nothing to do.
void ClNetworkCommandInterface::commandTimeout(quint64 token)
{
    am::service::afterHubRequests([this, token] { commandTimedOut(token, false); });
}

// Runs up to twice for one command: first when the clock time is up, and again with exchangeBound
// set when the time-out has also passed in exchange time. The second pass ends the command without
// asking answerTimeUp.
void ClNetworkCommandInterface::commandTimedOut(quint64 token, bool exchangeBound)
{
    QMutexLocker lock(&m_Mutex);
    if (token == 0 || token != m_uAnswerToken || !m_IsSending) {
        return;
    }
    if (!exchangeBound && !am::request_life::answerTimeUp(inFlight())) {
        // A hub took it: its answer says what it did, also after a stall of that hub.
        LOG_INFO_RUN("Answer time up, the hub has it: its answer waits: %s", text(m_CurrentCommand.jsonIpcMessage).c_str());
        // The same token goes along and m_uAnswerToken stays set, so an answer that comes in the
        // meantime makes the second call void.
        am::service::whenExchanged(m_CurrentCommand.iArrivedExchangeMs, m_iAnswerTimeoutMs,
                                   [this, token] { commandTimedOut(token, true); });
        return;
    }
    m_uAnswerToken = 0;
    LOG_ERROR_RUN("slotCommandTimeout: %s", text(m_CurrentCommand.jsonIpcMessage).c_str());
    if (exchangeBound) {
        // Answered as failed, it never goes out again.
        am::service::takeBack(m_CurrentCommand.iMessageId, text(m_CurrentCommand.jsonIpcMessage));
    }
    const stNetworkCommand_t ended = m_CurrentCommand;
    const Json reply = am::lan::errorAnswer(firstWord(ended.jsonRequest), am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY);
    LOG_ERROR_RUN("%s", text(reply).c_str());
    resetCurrentCommand();
    answerFor(ended, reply);
    // Comes last, so the failure is on its way before a refusal of the next command can be sent on
    // the same connection.
    sendNextCommand(ended.strAddress);
}
