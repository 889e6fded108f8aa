// Serial command parser: frames cut from the port's bytes, GET answers, SET requests with their queue and timers.
#include "ClCommandParser.h"

#include "AbstService.h"
#include "am_log.h"
#include "serviceShell.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
const QString kPort1 = QStringLiteral("ttyUSI1");
const QString kPort2 = QStringLiteral("ttyUSI2");
const QString kSerial = QStringLiteral("serial");

std::atomic<int> g_answerTimeoutMs{30000};
// The verdict comes after the camera's own answer wait (about 10 s a command): the wait covers a
// few of them, counted while the hub exchanges with the service.
std::atomic<int> g_noticeTimeoutMs{30000};

// The start deadline of the request startRequest hands on; written and read on the parser's thread.
std::atomic<int32_t> g_startDeadline{0};

// What is left of the request's answer time, counted from its arrival; 0 once it is up.
int answerTimeLeft(const stSerialRequest_t& request)
{
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(ipcMonotonicMs()) - static_cast<uint32_t>(request.iArrivedMs));
    return std::max(0, g_answerTimeoutMs.load() - std::max(0, elapsed));
}

std::string bodyText(const stSerialRequest_t& request)
{
    return request.jsonBody.is_null() ? std::string() : am::json::dump(request.jsonBody);
}

}  // namespace

void ClCommandTimer::initialize()
{
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    m_pTimer->setInterval(m_iIntervalMs);
    connect(m_pTimer, &QTimer::timeout, this, [this] { emit sigTimeout(m_iRequestID); });
}

void ClCommandTimer::slotStopTimer()
{
    if (m_pTimer != nullptr) {
        m_pTimer->stop();
    }
    m_iRequestID = -1000;
}

void ClCommandTimer::slotStartTimer(int requestId, int intervalMs)
{
    if (m_pTimer != nullptr) {
        m_iRequestID = requestId;
        m_pTimer->start(intervalMs > 0 ? intervalMs : m_iIntervalMs);
    }
}

ClCommandParser* ClCommandParser::getInstance()
{
    static ClCommandParser* parser = new ClCommandParser();
    return parser;
}

void ClCommandParser::setTimeouts(int answerMs, int noticeMs)
{
    g_answerTimeoutMs.store(answerMs);
    g_noticeTimeoutMs.store(noticeMs);
}

int ClCommandParser::answerTimeoutMs()
{
    return g_answerTimeoutMs.load();
}

ClCommandParser::ClCommandParser()
    : m_stRequest(emptyRequest()), m_hubWordWait(this, [] { return g_answerTimeoutMs.load(); })
{
}

ClCommandParser::~ClCommandParser()
{
    if (m_pTimerThread != nullptr) {
        m_pTimerThread->quit();
        m_pTimerThread->wait();
        delete m_pTimerThread;
    }
}

void ClCommandParser::initialize()
{
    m_pCreator = std::make_unique<ClIPCCommandCreator>();
    m_pReader = std::make_unique<ClConfFileReader>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bBusy = false;
        m_stRequest = emptyRequest();
        m_iWaitNotify = kNoNotify;
        m_iAnswerStart = 0;
    }
    m_iLastRequestID = am::request_life::requestIdsStart();

    // Both waits live on one thread with an event loop; each start names its request.
    m_pTimerThread = new QThread();
    m_pTimerThread->setObjectName(QStringLiteral("serial timer"));
    m_pCommandTimer = new ClCommandTimer(g_answerTimeoutMs.load());
    m_pNoticeTimer = new ClCommandTimer(g_noticeTimeoutMs.load());
    for (ClCommandTimer* timer : {m_pCommandTimer, m_pNoticeTimer}) {
        timer->moveToThread(m_pTimerThread);
        connect(m_pTimerThread, &QThread::started, timer, &ClCommandTimer::initialize);
        connect(m_pTimerThread, &QThread::finished, timer, &QObject::deleteLater);
    }
    connect(this, &ClCommandParser::sigStartTimer, m_pCommandTimer, &ClCommandTimer::slotStartTimer,
            Qt::QueuedConnection);
    connect(this, &ClCommandParser::sigStopTimer, m_pCommandTimer, &ClCommandTimer::slotStopTimer,
            Qt::QueuedConnection);
    connect(m_pCommandTimer, &ClCommandTimer::sigTimeout, this, &ClCommandParser::slotCommandTimeout,
            Qt::DirectConnection);
    connect(this, &ClCommandParser::sigStartNoticeTimer, m_pNoticeTimer, &ClCommandTimer::slotStartTimer,
            Qt::QueuedConnection);
    connect(this, &ClCommandParser::sigStopNoticeTimer, m_pNoticeTimer, &ClCommandTimer::slotStopTimer,
            Qt::QueuedConnection);
    connect(m_pNoticeTimer, &ClCommandTimer::sigTimeout, this, &ClCommandParser::slotNoticeTimeout,
            Qt::DirectConnection);
    m_pTimerThread->start(QThread::InheritPriority);

    m_setNotifyItems = {"RES", "STL", "REC", "SIN"};
    // The hub's announcement: what waited for it goes on, on this thread.
    connect(this, &ClCommandParser::sigReadyOK, this, [this] { m_hubWordWait.goOn(true); }, Qt::QueuedConnection);
}

void ClCommandParser::setSharedSettings(stAllSettingValue_t settings)
{
    if (!m_pReader) {
        LOG_ERROR_RUN("ConfFileReader is NULL");
        return;
    }
    m_pReader->setSharedSettings(settings);
}

void ClCommandParser::setReadySharedMemory(bool ready)
{
    LOG_DEBUG("setReadySharedMemory");
    if (!m_pReader) {
        LOG_ERROR_RUN("ConfFileReader is NULL");
        return;
    }
    m_pReader->setReadySharedMemory(ready);
    emit sigReadyOK();
}

void ClCommandParser::slotSerialReceiveData(QByteArray data, QString path, QString svc)
{
    LOG_DEBUG("slotReceiveData from %s: %s", qUtf8Printable(path), data.constData());
    ClSerialData& record = m_mapSerialData[path];
    // An open frame: the buffer holds it from its STX on, without ETX.
    QByteArray& buffer = record.m_baBuffer;

    if (!record.m_bFrameOpen) {
        if (data.indexOf(STX) < 0) {
            if (svc == kSerial) {
                throughData(data, path);
            } else {
                LOG_ERROR_RUN("Unknown sender service: %s", qUtf8Printable(svc));
            }
            return;
        }
        buffer = data;
    } else if (buffer.size() > kBufferLimit) {
        // So long a frame is no command: only an ETX that ends it or an STX that starts anew counts.
        int cut = data.indexOf(STX);
        const int etx = data.indexOf(ETX);
        if (cut < 0 || (etx >= 0 && etx < cut)) {
            cut = etx;
        }
        if (cut < 0) {
            return;
        }
        buffer.append(data.mid(cut));
    } else {
        buffer.append(data);
    }

    while (!buffer.isEmpty()) {
        const int end = buffer.indexOf(ETX);
        if (end < 0) {
            const int start = buffer.lastIndexOf(STX);
            if (start < 0) {
                throughData(buffer, path);
                buffer.clear();
            } else {
                // Only the last STX can begin the frame that an ETX ends.
                buffer.remove(0, start);
                if (buffer.size() > kBufferLimit + 1) {
                    buffer.truncate(kBufferLimit + 1);
                }
            }
            break;
        }
        const QByteArray unit = buffer.left(end + 1);
        buffer.remove(0, end + 1);
        // A frame begins at the last STX before its ETX: a frame left without ETX costs the next one nothing.
        const int unitStart = unit.lastIndexOf(STX);
        if (unitStart < 0) {
            throughData(unit, path);
            continue;
        }
        const QByteArray frame = unit.mid(unitStart);
        if (frame.size() > kFrameLimit || frame.size() < 2 || frame.at(1) != '@') {
            throughData(frame, path);
        } else {
            parseCommand(frame, path, svc);
        }
    }
    record.m_bFrameOpen = !buffer.isEmpty();
}

void ClCommandParser::throughData(QByteArray data, QString path)
{
    Q_UNUSED(path);
    LOG_ERROR_RUN("Unknown command: %.*s", kLogLineBytes, data.constData());
    emit sigSerialResponseCommand(data);
}

void ClCommandParser::sendReply(const QByteArray& reply, const QString& port, const QString& svc)
{
    if (svc != kSerial) {
        LOG_ERROR_RUN("Unknown sender service: %s", qUtf8Printable(svc));
        return;
    }
    if (port == kPort1) {
        emit sigSerialResponseCommand(reply);
    } else if (port == kPort2) {
        emit sigSerialResponseCommand2(reply);
    } else {
        LOG_ERROR_RUN("Unknown connection port: %s", qUtf8Printable(port));
    }
}

void ClCommandParser::sendError(ClCommand& command, const char* code, const QString& port, const QString& svc)
{
    command.m_bSuccess = false;
    command.m_baErrorCode = code;
    command.buildReply();
    LOG_ERROR_RUN("Serial command error: %s", code);
    sendReply(command.m_baReply, port, svc);
}

void ClCommandParser::sendError(const stSerialRequest_t& request, const char* code)
{
    ClCommand command;
    command.m_baGroup = request.baGroup;
    command.m_baItem = request.baItem;
    sendError(command, code, request.strPort, request.strService);
}

void ClCommandParser::parseCommand(QByteArray frame, QString path, QString svc)
{
    LOG_DEBUG("parseCommand: %s", frame.constData());
    LOG_DEBUG("port path: %s", qUtf8Printable(path));
    ClCommand command;
    if (frame.size() < 2 || frame.front() != STX || frame.back() != ETX) {
        throughData(frame, path);
        return;
    }
    const QByteArray payload = frame.mid(1, frame.size() - 2);
    if (!payload.startsWith('@')) {
        throughData(frame, path);
        return;
    }
    if (payload.indexOf(';') != 4) {
        LOG_DEBUG("Invalid Commmand: %s", payload.constData());
        sendError(command, "ERR4", path, svc);
        return;
    }
    const int next = payload.indexOf(';', 5);
    if (next < 0) {
        command.m_baGroup = payload.mid(1, 3);
        command.m_baItem = payload.mid(5);
    } else if (next == 8) {
        command.m_baItem = payload.mid(5, 3);
        command.m_baGroup = payload.mid(1, 3);
        const QList<QByteArray> pieces = payload.mid(9).split(';');
        if (pieces.size() > 4) {
            LOG_DEBUG("Invalid Commmand: %s", payload.constData());
            sendError(command, "ERR4", path, svc);
            return;
        }
        for (const QByteArray& piece : pieces) {
            if (piece.isEmpty()) {
                LOG_WARN_RUN("Empty parameter detected: %s", payload.constData());
                sendError(command, "ERR4", path, svc);
                return;
            }
        }
        QByteArray* params[] = {&command.m_baParam1, &command.m_baParam2, &command.m_baParam3, &command.m_baParam4};
        for (int i = 0; i < pieces.size(); ++i) {
            *params[i] = pieces.at(i);
        }
    } else {
        LOG_ERROR_RUN("Invalid Commmand: %s", payload.constData());
        sendError(command, "ERR4", path, svc);
        return;
    }

    if (!m_pReader) {
        LOG_ERROR_RUN("ConfFileReader is NULL");
        sendError(command, "ERR3", path, svc);
        return;
    }
    const bool hubToSpeak = !m_pReader->isReadySharedMemory() && m_hubRuns && m_hubRuns();
    if (m_hubWordWait.wait(hubToSpeak, [this, frame, path, svc] { parseCommand(frame, path, svc); })) {
        return;
    }
    if (!m_pReader->isReadySharedMemory()) {
        LOG_ERROR_RUN("Settings has not ready!");
        // At the stop no hub takes it any more (what waited for the hub's first word included): not
        // carried out, as a stopping service answers what no hub took.
        sendError(command, am::request_life::stopping() ? "ERR3" : "ERR1", path, svc);
        return;
    }
    stAllSettingValue_t settings;
    std::memset(&settings, 0, sizeof settings);
    if (!apps_service::getSharedSetting(&settings)) {
        LOG_ERROR_RUN("Failed getSharedSetting");
        sendError(command, "ERR1", path, svc);
        return;
    }
    m_pReader->setSharedSettings(settings);
    if (m_pReader->isMassStorage()) {
        LOG_ERROR_RUN("MassStorage Now!");
        sendError(command, "ERR1", path, svc);
        return;
    }
    if (m_pReader->isGetKey((command.m_baGroup + command.m_baItem).toStdString())) {
        m_pReader->exectute(&command);
        command.buildReply();
        sendReply(command.m_baReply, path, svc);
        return;
    }

    command.m_strPort = path;
    if (!m_pCreator) {
        LOG_ERROR_RUN("CommandCreator is NULL");
        sendError(command, "ERR3", path, svc);
        return;
    }
    const int requestId = am::request_life::nextRequestId(m_iLastRequestID);
    if (!m_pCreator->setRequestID(requestId)) {
        LOG_ERROR_RUN("Failed to set requestID");
        return;
    }
    if (!m_pCreator->createCommand(&command, svc.toStdString())) {
        if (m_pCreator->m_bCommandFound) {
            LOG_DEBUG("Invalid parameter: %s", payload.constData());
            sendError(command, "ERR2", path, svc);
        } else {
            LOG_DEBUG("Invalid Commmand: %s", payload.constData());
            sendError(command, "ERR4", path, svc);
        }
        return;
    }
    if (m_pCreator->m_iMessageID < 0) {
        LOG_ERROR_RUN("Failed to get requestID");
        return;
    }
    m_iLastRequestID = requestId;
    stSerialRequest_t request;
    request.iMessageID = m_pCreator->m_iMessageID;
    request.iRequestID = requestId;
    request.jsonBody = m_pCreator->m_jsonCommand;
    request.baGroup = command.m_baGroup;
    request.baItem = command.m_baItem;
    request.baFrame = frame;
    request.strPort = path;
    request.strService = svc;
    request.iArrivedMs = ipcMonotonicMs();
    request.iArrivedExchangeMs = am::service::exchangeMs();
    request.iStartBy = ipcStartDeadline(request.iArrivedMs, g_answerTimeoutMs.load(), m_setNotifyItems.contains(request.baItem));

    std::lock_guard<std::mutex> lock(m_mutex);
    if (am::request_life::stopping() && !(m_bBusy && m_stRequest.strPort == path)) {
        // No hub will carry it out: the service stops. Behind a request its hub has, on the same
        // port, it waits for that one's reply.
        LOG_ERROR_RUN("The service stops: not carried out: %s", payload.constData());
        sendError(command, "ERR3", path, svc);
        return;
    }
    if (!m_bBusy) {
        if (const char* refusal = startCheck(request)) {
            LOG_ERROR_RUN("%s", refusal);
            sendError(command, "ERR1", path, svc);
            return;
        }
        m_bBusy = true;
        LOG_DEBUG("send command: %s", bodyText(request).c_str());
        startRequest(request);
        return;
    }
    auto queue = m_mapRequestQueue.find(path);
    if (queue == m_mapRequestQueue.end()) {
        m_mapRequestQueue[path].push_back(request);
        LOG_INFO_RUN("push command queue[%s](1): %s", qUtf8Printable(path), bodyText(request).c_str());
    } else if (queue->second.size() >= static_cast<std::size_t>(kQueueLimit)) {
        LOG_ERROR_RUN("Queue size over, send error response");
        sendError(command, "ERR1", path, svc);
    } else if (!queue->second.empty() && queue->second.back().baFrame == frame) {
        LOG_WARN_RUN("Polling same request: %s", frame.constData());
        sendError(command, "ERR1", path, svc);
    } else {
        queue->second.push_back(request);
        LOG_INFO_RUN("push command queue[%s](%d): %s", qUtf8Printable(path), static_cast<int>(queue->second.size()),
                 bodyText(request).c_str());
    }
}

const char* ClCommandParser::startCheck(const stSerialRequest_t& request) const
{
    const int id = request.iMessageID;
    if ((id == IPC_SERIAL_RESOLUTION_SET || id == IPC_SERIAL_ASPECTRATIO_SET) && !m_pReader->isCameraOutput()) {
        return "Camera output now";
    }
    if ((id == IPC_SERIAL_ANTIREFLECTION_ACTION || id == IPC_SERIAL_APATURE_SET) && !m_pReader->isCameraInput()) {
        return "It\u2019s only to change on Camera output";
    }
    if (id == IPC_SERIAL_CAPTURE_ACTION && m_pReader->isRecording()) {
        return "Camera recording now";
    }
    if (m_iWaitNotify >= 0) {
        return "Waiting system response now!";
    }
    return nullptr;
}

void ClCommandParser::startRequest(const stSerialRequest_t& request)
{
    m_stRequest = request;
    startAnswerTimer();
    // A hub starts it only while it can still answer within the requester's time.
    g_startDeadline.store(request.iStartBy);
    emit sigReceiveCommand(request.iMessageID, QByteArray::fromStdString(bodyText(request)));
}

int32_t ClCommandParser::startDeadline()
{
    return g_startDeadline.load();
}

void ClCommandParser::startAnswerTimer()
{
    m_iLastStart = m_iLastStart == std::numeric_limits<int>::max() ? 1 : m_iLastStart + 1;
    m_iAnswerStart = m_iLastStart;
    // The requester's 30 s count from the frame's arrival, however long it waited here or for a hub.
    emit sigStartTimer(m_iAnswerStart, std::max(1, answerTimeLeft(m_stRequest)));
}

void ClCommandParser::handedOver(int messageId, const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bBusy || m_iWaitNotify != kNoNotify || m_iAnswerStart == 0 || messageId != m_stRequest.iMessageID ||
        body != bodyText(m_stRequest)) {
        return;
    }
    LOG_DEBUG("handed to the hub: %s", body.c_str());
}

void ClCommandParser::sendNextCommand(const QString& port)
{
    if (am::request_life::stopping()) {
        // Nothing goes to a hub any more: what waits is answered, in its order on each port.
        for (const auto& queue : m_mapRequestQueue) {
            for (const stSerialRequest_t& request : queue.second) {
                LOG_ERROR_RUN("The service stops: not carried out: %s", bodyText(request).c_str());
                sendError(request, "ERR3");
            }
        }
        m_mapRequestQueue.clear();
        m_stRequest = emptyRequest();
        m_bBusy = false;
        return;
    }
    for (;;) {
        auto chosen = m_mapRequestQueue.end();
        if (m_mapRequestQueue.size() >= 2) {
            for (auto it = m_mapRequestQueue.begin(); it != m_mapRequestQueue.end(); ++it) {
                if (it->first != port) {
                    chosen = it;
                    break;
                }
            }
        } else {
            chosen = m_mapRequestQueue.find(port);
        }
        if (chosen == m_mapRequestQueue.end()) {
            m_stRequest = emptyRequest();
            m_bBusy = false;
            return;
        }
        if (chosen->second.empty()) {
            m_stRequest = emptyRequest();
            m_bBusy = false;
            LOG_ERROR_RUN("Get command, empty error queue[%s]", qUtf8Printable(chosen->first));
            m_mapRequestQueue.erase(chosen);
            return;
        }
        const QString queuePort = chosen->first;
        const stSerialRequest_t request = chosen->second.front();
        chosen->second.pop_front();
        if (chosen->second.empty()) {
            m_mapRequestQueue.erase(chosen);
        }
        m_stRequest = request;
        if (ipcDeadlinePassed(request.iStartBy)) {
            // No hub can serve it in its requester's time any more: answered, never carried out.
            answerUnservable(request);
            continue;
        }
        if (const char* refusal = startCheck(request)) {
            LOG_ERROR_RUN("%s", refusal);
            sendError(request, "ERR1");  // queued under its own port
            continue;  // the next queued request of that port is tried
        }
        LOG_INFO_RUN("send next command from queue[%s]: %s", qUtf8Printable(queuePort), bodyText(request).c_str());
        startRequest(request);
        return;
    }
}

void ClCommandParser::answerUnservable(const stSerialRequest_t& request)
{
    LOG_ERROR_RUN("Too late to be served in its answer time: %s", bodyText(request).c_str());
    sendError(request, "ERR3");
}

void ClCommandParser::expireUnservable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto queue = m_mapRequestQueue.begin(); queue != m_mapRequestQueue.end();) {
        if (!am::request_life::answerAtDeadline(m_bBusy, m_stRequest.strPort.toStdString(), queue->first.toStdString())) {
            ++queue;
            continue;
        }
        auto& requests = queue->second;
        for (auto it = requests.begin(); it != requests.end();) {
            if (ipcDeadlinePassed(it->iStartBy)) {
                answerUnservable(*it);
                it = requests.erase(it);
            } else {
                ++it;
            }
        }
        queue = requests.empty() ? m_mapRequestQueue.erase(queue) : std::next(queue);
    }
    // The one in flight is taken back only while no hub socket has it: one that got it answers it.
    if (!m_bBusy || m_iWaitNotify != kNoNotify || m_iAnswerStart == 0 || !ipcDeadlinePassed(m_stRequest.iStartBy)) {
        return;
    }
    const std::string body = bodyText(m_stRequest);
    if (!am::service::takeBackUnsent(m_stRequest.iMessageID, body)) {
        return;
    }
    emit sigStopTimer();
    m_iAnswerStart = 0;
    const stSerialRequest_t finished = m_stRequest;
    m_stRequest = emptyRequest();
    answerUnservable(finished);
    sendNextCommand(finished.strPort);
}

am::request_life::stIN_FLIGHT_t ClCommandParser::inFlight() const
{
    am::request_life::stIN_FLIGHT_t flight;
    flight.messageId = m_stRequest.iMessageID;
    flight.body = bodyText(m_stRequest);
    flight.awaitsVerdict = m_iWaitNotify != kNoNotify;
    flight.queued = !flight.awaitsVerdict && am::request_life::onOutgoingQueue(flight.messageId, flight.body);
    return flight;
}

stSerialRequest_t ClCommandParser::endInFlight()
{
    if (m_iWaitNotify != kNoNotify) {
        emit sigStopNoticeTimer();
        m_iWaitNotify = kNoNotify;
    }
    if (m_iAnswerStart != 0) {
        emit sigStopTimer();
        m_iAnswerStart = 0;
    }
    const stSerialRequest_t finished = m_stRequest;
    m_stRequest = emptyRequest();
    return finished;
}

void ClCommandParser::failInFlight()
{
    const stSerialRequest_t finished = endInFlight();
    sendError(finished, "ERR3");
    sendNextCommand(finished.strPort);
}

void ClCommandParser::hubLost(const char* reason, bool linkEnded, am::request_life::HolderGone holderGone)
{
    int answerStart = 0;
    int32_t waitNotify = kNoNotify;
    int32_t requestId = -1000;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bBusy) {
            return;
        }
        answerStart = m_iAnswerStart;
        waitNotify = m_iWaitNotify;
        requestId = m_stRequest.iRequestID;
    }
    // The hub may have answered before it went: that answer, still in the socket, wins.
    am::service::afterHubRequests([this, reason, linkEnded, holderGone = std::move(holderGone), answerStart, waitNotify,
                                   requestId] {
        hubLostNow(reason, linkEnded, holderGone, answerStart, waitNotify, requestId);
    });
}

void ClCommandParser::hubLostNow(const char* reason, bool linkEnded, const am::request_life::HolderGone& holderGone,
                                 int answerStart, int32_t waitNotify, int32_t requestId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An answer, a verdict or the next request since: the lost hub is not the one that has it.
    if (!m_bBusy || answerStart != m_iAnswerStart || waitNotify != m_iWaitNotify || requestId != m_stRequest.iRequestID) {
        return;
    }
    if (const char* kept = am::request_life::keptAfterHubLoss(inFlight(), linkEnded, holderGone)) {
        LOG_INFO_RUN("%s: %s", reason, kept);
        return;
    }
    LOG_WARN_RUN("%s: the command in flight fails: %s", reason, bodyText(m_stRequest).c_str());
    failInFlight();
}

bool ClCommandParser::answerHeldAtStop()
{
    // What waits for the hub's first word is answered now ("ERR3"): nothing goes to a hub any more.
    QMetaObject::invokeMethod(this, [this] { m_hubWordWait.goOn(true); }, Qt::QueuedConnection);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bBusy) {
        return false;
    }
    if (!am::request_life::keptAtStop(inFlight())) {
        // "ERR3" for it, then for what waits (sendNextCommand while stopping).
        failInFlight();
        return false;
    }
    LOG_INFO_RUN("Stopping: the command in flight is with its hub: its answer is waited for: %s",
                 bodyText(m_stRequest).c_str());
    // What waits on another port owes no reply before it: answered now.
    for (auto queue = m_mapRequestQueue.begin(); queue != m_mapRequestQueue.end();) {
        if (queue->first == m_stRequest.strPort) {
            ++queue;
            continue;
        }
        for (const stSerialRequest_t& request : queue->second) {
            sendError(request, "ERR3");
        }
        queue = m_mapRequestQueue.erase(queue);
    }
    return true;
}

void ClCommandParser::giveUpHeldAtStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bBusy) {
        return;
    }
    LOG_INFO_RUN("Stopping: no answer of its hub in the stop's time: no reply for the command in flight: %s",
                 bodyText(m_stRequest).c_str());
    // Its hub's late answer matches nothing; what waits behind it is answered (sendNextCommand while stopping).
    sendNextCommand(endInFlight().strPort);
}

void ClCommandParser::recvIPCCommand(int requestId, ClCommand* command, QString service)
{
    if (command == nullptr) {
        return;
    }
    if (requestId < 0) {
        LOG_ERROR_RUN("Invalid RequestID: %d", requestId);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // An answer counts only while its request waits for the answer, not for the verdict.
    if (requestId != m_stRequest.iRequestID || m_iWaitNotify != kNoNotify) {
        LOG_ERROR_RUN("RequestID not matched: %d", requestId);
        return;
    }
    if (service != m_stRequest.strService) {
        LOG_ERROR_RUN("Service not matched: %s", qUtf8Printable(service));
        return;
    }
    if (command->m_strPort != m_stRequest.strPort) {
        LOG_ERROR_RUN("Port not matched: %s", qUtf8Printable(command->m_strPort));
        return;
    }
    emit sigStopTimer();
    m_iAnswerStart = 0;
    if (m_setNotifyItems.contains(m_stRequest.baItem) && command->m_bSuccess) {
        m_iWaitNotify = m_stRequest.iMessageID;
        // The verdict's wait counts from the frame's arrival too, in exchange time (a stall of a hub
        // that holds it hardly counts; with no hub at all it runs with the clock).
        m_iNoticeSince = m_stRequest.iArrivedExchangeMs;
        LOG_INFO_RUN("Starting wait response...");
        const int64_t left = m_iNoticeSince + g_noticeTimeoutMs.load() - am::service::exchangeMs();
        emit sigStartNoticeTimer(m_stRequest.iRequestID, static_cast<int>(std::clamp<int64_t>(left, 1, g_noticeTimeoutMs.load())));
        return;
    }
    command->m_baGroup = m_stRequest.baGroup;
    command->m_baItem = m_stRequest.baItem;
    command->buildReply();
    const stSerialRequest_t finished = m_stRequest;
    // The finished request's reply goes out before the next request starts.
    sendReply(command->m_baReply, finished.strPort, finished.strService);
    sendNextCommand(finished.strPort);
}

void ClCommandParser::recvIPCNotifyCommand(eZuvoMsgApi_t api, ClCommand command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (static_cast<int>(api) != m_iWaitNotify) {
        return;
    }
    emit sigStopNoticeTimer();
    m_iWaitNotify = kNoNotify;
    command.buildReply();
    const stSerialRequest_t finished = m_stRequest;
    sendReply(command.m_baReply, finished.strPort, finished.strService);
    sendNextCommand(finished.strPort);
}

void ClCommandParser::slotNoticeTimeout(int requestId)
{
    int64_t since = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        since = m_iNoticeSince;
    }
    am::service::whenExchanged(since, g_noticeTimeoutMs.load(), [this, requestId] { noticeTimedOut(requestId); });
}

void ClCommandParser::noticeTimedOut(int requestId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A wait the verdict ended already is no time-out.
    if (m_iWaitNotify == kNoNotify || requestId != m_stRequest.iRequestID) {
        return;
    }
    LOG_ERROR_RUN("Serial command timeout for notify response");
    m_iWaitNotify = kNoNotify;
    const stSerialRequest_t finished = m_stRequest;
    sendError(finished, "ERR3");
    sendNextCommand(finished.strPort);
}

void ClCommandParser::slotCommandTimeout(int start)
{
    am::service::afterHubRequests([this, start] { commandTimedOut(start, false); });
}

void ClCommandParser::commandTimedOut(int start, bool exchangeBound)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A time-out of an earlier start (the request ended, or was handed over since), or of a request
    // now waiting for its verdict, is stale.
    if (start == 0 || start != m_iAnswerStart || m_iWaitNotify != kNoNotify || !m_bBusy) {
        return;
    }
    const std::string body = bodyText(m_stRequest);
    if (!exchangeBound && !am::request_life::answerTimeUp(inFlight())) {
        // A hub took it: its answer says what it did, also after a stall of that hub.
        LOG_INFO_RUN("Answer time up, the hub has it: its answer waits: %s", body.c_str());
        am::service::whenExchanged(m_stRequest.iArrivedExchangeMs, g_answerTimeoutMs.load(),
                                   [this, start] { commandTimedOut(start, true); });
        return;
    }
    m_iAnswerStart = 0;
    LOG_ERROR_RUN("slotCommandTimeout: %s", body.c_str());
    if (exchangeBound) {
        // Answered "ERR3", it never goes out again.
        am::service::takeBack(m_stRequest.iMessageID, body);
    }
    ClCommand command;
    command.m_baGroup = m_stRequest.baGroup;
    command.m_baItem = m_stRequest.baItem;
    const QString port = m_stRequest.strPort;
    const QString service = m_stRequest.strService;
    m_stRequest = emptyRequest();
    if (service == kSerial) {
        sendError(command, "ERR3", port, service);
    } else {
        LOG_ERROR_RUN("Unknown sender service: %s", qUtf8Printable(service));
    }
    sendNextCommand(port);
}
