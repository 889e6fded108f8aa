// Infrared remote reader: key lines of the remote daemon's socket "/run/lirc/lircd" as commands for the hub.
#include "clRemoconReader.h"

#include "am_json.h"
#include "am_log.h"
#include "am_path.h"
#include "clTCPServer.h"
#include "networkMessageIds.h"

#include <QFile>
#include <QTimer>

#include <cstring>

namespace {

using Json = am::json::Json;

// This constant path is what the log shows; slotStarted passes it through am::devicePath before it
// checks for the socket and connects.
const char kLircdPath[] = "/run/lirc/lircd";

// The remotes whose keys are taken.
const char* const kAcceptedRemotes[] = {"zuvo_v9m_rc"};

struct stREMOCON_COMMAND_t {
    const char* word;
    int id;
};
// parseRemoconLine searches this table from the top and stops at the first word the body contains,
// so row order decides between two words: {"focus":1,"zoom":1} becomes the zoom command.
constexpr stREMOCON_COMMAND_t kCommands[] = {
    {"record", IPC_NETWORK_RECORDING_ACTION},
    {"still capture", IPC_NETWORK_CAPTURE_ACTION},
    {"freeze", IPC_NETWORK_FREEZE_ACTION},
    {"rotation", IPC_NETWORK_ROTATION_ACTION},
    {"zoom", IPC_NETWORK_ZOOM_ACTION},
    {"focus", IPC_NETWORK_FOCUS_ACTION},
    {"light switch", IPC_NETWORK_LIGHTINGSWITCH_ACTION},
    {"brightness", IPC_NETWORK_APATURE_SET},
    {"power", IPC_NETWORK_POWER_ACTION},
    {"switch input", IPC_NETWORK_SWITCHINPUT_SET},
    {"menu", IPC_NETWORK_MENU_ACTION},
    {"enter", IPC_NETWORK_ENTER_ACTION},
};

enum eZOOM_PROFILE { ZOOM_PROFILE_KD, ZOOM_PROFILE_OLD };

struct stZOOM_PROFILE_t {
    const char* remote;
    eZOOM_PROFILE profile;
    const char* pushedText;
};
// The remote text must equal the line's name field exactly. A remote accepted in kAcceptedRemotes
// but without a row here still gets its zoom presses sent, but they start no timer and so no
// automatic stop.
constexpr stZOOM_PROFILE_t kZoomProfiles[] = {
    {"zuvo_kd_rc", ZOOM_PROFILE_KD, "KD Zoom Pushed"},
    {"old_remocon", ZOOM_PROFILE_OLD, "Old Zoom Pushed"},
    {"zuvo_v9m_rc", ZOOM_PROFILE_OLD, "V-9M Zoom Pushed"},
};
// The two intervals must differ: a running timer carries no other mark of its profile, and both
// applyZoomRule and startZoomTimer recognise it by comparing interval().
constexpr int kKdZoomIntervalMs = 350;
constexpr int kOldZoomIntervalMs = 150;

struct stNAMED_VALUE_t {
    int value;
    const char* name;
};
constexpr stNAMED_VALUE_t kSocketErrors[] = {
    {QLocalSocket::UnknownSocketError, "UnknownSocketError"},
    {QLocalSocket::ConnectionRefusedError, "ConnectionRefusedError"},
    {QLocalSocket::PeerClosedError, "PeerClosedError"},
    {QLocalSocket::ServerNotFoundError, "ServerNotFoundError"},
    {QLocalSocket::SocketAccessError, "SocketAccessError"},
    {QLocalSocket::SocketResourceError, "SocketResourceError"},
    {QLocalSocket::SocketTimeoutError, "SocketTimeoutError"},
    {QLocalSocket::DatagramTooLargeError, "DatagramTooLargeError"},
    {QLocalSocket::ConnectionError, "ConnectionError"},
    {QLocalSocket::UnsupportedSocketOperationError, "UnsupportedSocketOperationError"},
    {QLocalSocket::OperationError, "OperationError"},
};
constexpr stNAMED_VALUE_t kSocketStates[] = {
    {QLocalSocket::UnconnectedState, "UnconnectedState"},
    {QLocalSocket::ConnectingState, "ConnectingState"},
    {QLocalSocket::ConnectedState, "ConnectedState"},
    {QLocalSocket::ClosingState, "ClosingState"},
};

template <std::size_t N>
const char* nameOf(const stNAMED_VALUE_t (&table)[N], int value)
{
    for (const stNAMED_VALUE_t& row : table) {
        if (row.value == value) {
            return row.name;
        }
    }
    // Empty text rather than null, so that the socket handlers can test the first character and
    // fall back to logging the number.
    return "";
}

bool isAcceptedRemote(const QByteArray& name)
{
    for (const char* accepted : kAcceptedRemotes) {
        if (name == accepted) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<stREMOCON_KEY_t> parseRemoconLine(const QByteArray& line)
{
    // Each single space separates, so a doubled space yields an empty fifth field and the line is
    // rejected. The first field is not looked at.
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 4) {
        return std::nullopt;
    }
    stREMOCON_KEY_t key;
    bool isNumber = false;
    // The repeat count is hexadecimal: "0a" is the tenth repeat, not a malformed number.
    key.repeat = fields[1].toInt(&isNumber, 16);
    if (!isNumber || !isAcceptedRemote(fields[3])) {
        return std::nullopt;
    }
    key.remote = fields[3];
    // Decoding has to follow the split: a space inside the name, as in "still capture", arrives as
    // %20 and would otherwise break the count of four fields.
    key.body = QByteArray::fromPercentEncoding(fields[2]);
    const Json body = am::json::parse(key.body.toStdString());
    if (!body.is_object()) {
        return std::nullopt;
    }
    for (const stREMOCON_COMMAND_t& command : kCommands) {
        if (body.contains(command.word)) {
            key.id = command.id;
            return key;
        }
    }
    return std::nullopt;
}

// Joins each piece up to a line end with what earlier chunks left over, then keeps the unfinished
// tail. With "ab" held, the chunk "c\nd" returns "abc" and leaves "d" for the next call.
QList<QByteArray> ClRemoconLines::append(const QByteArray& chunk)
{
    QList<QByteArray> lines;
    int from = 0;
    for (int end = chunk.indexOf('\n'); end >= 0; end = chunk.indexOf('\n', from)) {
        m_Partial += chunk.mid(from, end - from);
        // The flag is needed besides the size: an overlong line's beginning has already been
        // discarded, so its last piece alone could look like a short, complete line. A line of
        // exactly kMaxLine bytes still passes.
        if (!m_bOverlong && m_Partial.size() <= kMaxLine) {
            lines.append(m_Partial);
        }
        m_Partial.clear();
        m_bOverlong = false;
        from = end + 1;
    }
    // While an overlong line goes on, its bytes are not stored, so what is held between calls
    // never exceeds kMaxLine.
    if (!m_bOverlong) {
        m_Partial += chunk.mid(from);
        if (m_Partial.size() > kMaxLine) {
            m_Partial.clear();
            m_bOverlong = true;
        }
    }
    return lines;
}

// The reader has no parent because a QObject with one cannot be moved to another thread. Socket
// and timer are its children, so they move along with it.
ClRemoconReader::ClRemoconReader(ClTCPServer& server)
    : QObject(nullptr), m_Server(server), m_pSocket(new QLocalSocket(this)), m_pZoomTimer(new QTimer(this))
{
    m_pZoomTimer->setSingleShot(true);
    connect(m_pZoomTimer, &QTimer::timeout, this, &ClRemoconReader::slotZoomTimeout);
    // Emitted by the key handler on this thread: the timer starts before the next line is read.
    connect(&m_Server, &ClTCPServer::sigStartZoomTimerKD, this, &ClRemoconReader::slotStartZoomTimerKD,
            Qt::DirectConnection);
    connect(&m_Server, &ClTCPServer::sigStartZoomTimerOld, this, &ClRemoconReader::slotStartZoomTimerOld,
            Qt::DirectConnection);
    connect(m_pSocket, &QLocalSocket::readyRead, this, &ClRemoconReader::slotReadyRead);
    connect(m_pSocket, &QLocalSocket::errorOccurred, this, [](QLocalSocket::LocalSocketError error) {
        const char* name = errorName(error);
        if (*name != '\0') {
            LOG_ERROR_RUN("socketError: %s", name);
        } else {
            LOG_ERROR_RUN("Unknown socketError: %d", static_cast<int>(error));
        }
    });
    connect(m_pSocket, &QLocalSocket::stateChanged, this, [](QLocalSocket::LocalSocketState state) {
        const char* name = stateName(state);
        if (*name != '\0') {
            LOG_DEBUG("SocketState: %s", name);
        } else {
            LOG_ERROR_RUN("Unknown SocketState: %d", static_cast<int>(state));
        }
    });
}

const char* ClRemoconReader::errorName(QLocalSocket::LocalSocketError error)
{
    return nameOf(kSocketErrors, static_cast<int>(error));
}

const char* ClRemoconReader::stateName(QLocalSocket::LocalSocketState state)
{
    return nameOf(kSocketStates, static_cast<int>(state));
}

// Must run on the reader's own thread, since the socket is used there. Connecting is asynchronous:
// its outcome shows up in the state and error handlers.
void ClRemoconReader::slotStarted()
{
    LOG_DEBUG("Remocon Thread Started");
    const QString path = QString::fromStdString(am::devicePath(kLircdPath));
    if (!QFile::exists(path)) {
        LOG_ERROR_RUN("Lircd socket not exists: %s", kLircdPath);
        return;
    }
    m_pSocket->connectToServer(path, QIODevice::ReadOnly);
}

void ClRemoconReader::slotReadyRead()
{
    for (const QByteArray& line : m_Lines.append(m_pSocket->readAll())) {
        if (const std::optional<stREMOCON_KEY_t> key = parseRemoconLine(line)) {
            handleKey(*key);
        }
    }
}

// Zoom keys pass the rule before the repeat test, because held repeats must reach it to keep the
// timer running. Only the press itself, repeat 0, is then sent.
void ClRemoconReader::handleKey(const stREMOCON_KEY_t& key)
{
    if (key.id == IPC_NETWORK_ZOOM_ACTION && !applyZoomRule(key)) {
        return;
    }
    if (key.repeat == 0) {
        send(key.id, key.body);
    }
}

// Keeps the timer alive while a zoom key is held. With the 150 ms profile, a press at 0 ms starts
// the timer and is sent; a repeat at 100 ms restarts it, moving the timeout to 250 ms; without
// another repeat, slotZoomTimeout then sends the stop.
bool ClRemoconReader::applyZoomRule(const stREMOCON_KEY_t& key)
{
    const stZOOM_PROFILE_t* profile = nullptr;
    for (const stZOOM_PROFILE_t& row : kZoomProfiles) {
        if (key.remote == row.remote) {
            profile = &row;
        }
    }
    if (profile == nullptr) {
        LOG_ERROR_RUN("unknown remocon: %s", key.remote.constData());
        return true;
    }
    LOG_INFO_RUN("%s", profile->pushedText);
    const int interval = profile->profile == ZOOM_PROFILE_KD ? kKdZoomIntervalMs : kOldZoomIntervalMs;
    // The signal comes back through the direct connections made in the constructor, so
    // startZoomTimer has finished when the emit returns.
    auto emitProfileSignal = [&] {
        if (profile->profile == ZOOM_PROFILE_KD) {
            emit m_Server.sigStartZoomTimerKD();
        } else {
            emit m_Server.sigStartZoomTimerOld();
        }
    };
    // If the other profile's timer is running, the key may pass but leaves that timer alone, so
    // the pending stop still comes at its own time.
    if (m_pZoomTimer->isActive()) {
        if (m_pZoomTimer->interval() == interval) {
            emitProfileSignal();
        }
        return true;
    }
    if (key.repeat == 0) {
        emitProfileSignal();
        return true;
    }
    // A repeat with no timer running, for instance one arriving after the timeout has sent its
    // stop, does not start the timer again; that takes a new press.
    return false;
}

// Starts an idle timer or restarts one with the same interval from zero. A timer running with the
// other interval is left unchanged.
void ClRemoconReader::startZoomTimer(int intervalMs, const char* startText, const char* restartText)
{
    if (!m_pZoomTimer->isActive()) {
        LOG_INFO_RUN("%s", startText);
        m_pZoomTimer->start(intervalMs);
    } else if (m_pZoomTimer->interval() == intervalMs) {
        LOG_INFO_RUN("%s", restartText);
        m_pZoomTimer->start();
    }
}

void ClRemoconReader::slotStartZoomTimerKD()
{
    startZoomTimer(kKdZoomIntervalMs, "KDZoomTimer start", "KDZoomTimer restart");
}

void ClRemoconReader::slotStartZoomTimerOld()
{
    startZoomTimer(kOldZoomIntervalMs, "OldZoomTimer start", "OldZoomTimer restart");
}

// Runs for both profiles once a full interval has passed without a zoom key to restart the timer.
// The stop goes straight to send, past handleKey, so it does not start the timer again.
void ClRemoconReader::slotZoomTimeout()
{
    LOG_INFO_RUN("KDZoomTimer timeout");
    const std::string body = am::json::dump(Json{{"dest", "system"}, {"src", "remote"}, {"zoom", "stop"}});
    send(IPC_NETWORK_ZOOM_ACTION, QByteArray(body.data(), static_cast<int>(body.size())));
}

// The common exit for key presses and the timer's stop. It emits the server's signal from the
// remote thread, so a receiver living on another thread gets it queued under Qt's default
// connection type.
void ClRemoconReader::send(int id, const QByteArray& body)
{
    LOG_DEBUG("sigReceiveCommand[remote]: %s", body.constData());
    emit m_Server.sigReceiveCommand(id, body, false);
}
