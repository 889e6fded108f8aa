// A request's life in a service, one set of rules for the line and the LAN: its place among the
// replies, its command in flight when a hub goes or a new one comes, its answer time, the stop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace apps_service {
class AbstService;
}
class QObject;
class QTimer;

namespace am::request_life {

// Where the two doors differ; every other rule below holds for both.
struct stDOOR_t {
    const char* service;           // the requests' "src": "serial", "network"
    int queueLimit;                // requests that wait behind the one in flight, per queue
    const char* queueOf;           // what a queue belongs to
    const char* repliesInOrderOn;  // the replies keep the requests' order on each of these
};
inline constexpr stDOOR_t kDoors[] = {
    {"serial", 10, "port", "port"},
    {"network", 10, "client address", "client connection"},
};
inline constexpr const stDOOR_t& kLine = kDoors[0];
inline constexpr const stDOOR_t& kLan = kDoors[1];

// The requests' ids, which the hub's answers carry back: 0 to kRequestIdEnd - 1, each the next after
// the last, wrapping. A process starts them after a random place (given >= 0: after given, for a test),
// logged "Request ids start after N": a new instance's first request is never numbered as the one
// before it had its last, whose late answer would be taken for it.
inline constexpr int32_t kRequestIdEnd = 32768;
int32_t requestIdsStart(int32_t given = -1);
inline int32_t nextRequestId(int32_t last)
{
    return last + 1 >= kRequestIdEnd ? 0 : last + 1;
}

// A queued request whose start deadline passed is answered at once only when no reply is owed
// before it on its stream (a port, a connection); else right after that reply, where its turn
// comes: a controller reading the replies in order credits each to its own request.
inline bool answerAtDeadline(bool inFlight, const std::string& inFlightStream, const std::string& queuedStream)
{
    return !inFlight || inFlightStream != queuedStream;
}

// The command in flight as its engine holds it.
struct stIN_FLIGHT_t {
    int messageId = -1;
    std::string body;            // the text on the outgoing queue
    bool held = false;           // not on the outgoing queue yet (lanward hands it over at a hub's request)
    bool queued = false;         // on the outgoing queue, sent to no hub socket yet (onOutgoingQueue)
    bool awaitsVerdict = false;  // its hub took it and answered that the state's verdict follows
};

// What an engine does when the hub that has its command in flight is lost: reason is a literal,
// linkEnded tells a link that ended (also a hub stopped past its heartbeat) from a new hub's
// announcement, holderGone whether a hub (AbstService::requestingHub's form) is among those gone.
using HolderGone = std::function<bool(const std::string&)>;
using HubLost = std::function<void(const char* reason, bool linkEnded, HolderGone holderGone)>;

// The record (id, body) waits on the running service's outgoing queue, sent to no hub socket.
bool onOutgoingQueue(int messageId, const std::string& body);

// A process of the program runs: the one its pid file ("/run/<program>.pid") names. Before the
// program's own start check, a twin it is about to replace (a restart by hand).
bool programRuns(const std::string& program);
// A hub process of this machine runs.
inline bool hubRuns()
{
    return programRuns("kelvane");
}

// The requests of a new process that a running hub has not spoken to yet (a restart by hand: the
// hub's start messages come at its next turn, which a hub busy with a set of the one replaced gives
// seconds late) wait for its first word, each until its start deadline at the latest, in their order,
// rather than being refused busy. On the thread of its owner (a QObject), which makes the checks.
class HubWordWait {
public:
    HubWordWait(QObject* owner, std::function<int()> answerMs) : m_pOwner(owner), m_answerMs(std::move(answerMs)) {}
    // True when the request waits: behind one that waits, or while the hub has still to speak (and
    // the service does not stop). go is how it goes on, on the owner's thread.
    bool wait(bool hubToSpeak, std::function<void()> go);
    // The waiting requests go on: all (the hub spoke, the stop), or those past their deadline.
    void goOn(bool all);

private:
    struct stWAITING_t {
        std::function<void()> go;
        int32_t startBy;
    };
    void startTimer();
    QObject* m_pOwner;
    std::function<int()> m_answerMs;  // the requests' answer time
    std::deque<stWAITING_t> m_waiting;
    bool m_bGoingOn = false;
    QTimer* m_pTimer = nullptr;  // a child of the owner
};

// Sets the service's hub-link hook: a link that ends is a lost hub for the engine.
void watchHubLinks(apps_service::AbstService& service, HubLost lost);
// A hub announced the shared settings ("already"), inside that handler: another hub than the one
// before is a lost hub for the engine (a hub sends its start messages again after a missed
// heartbeat: that one keeps its command).
void hubAnnounced(const HubLost& lost);

// Asked once the hub's waiting answers were read: null when the command in flight ends now ("ERR3",
// -3; the next request starts), else why it stays (a literal, for the log). A command no hub got
// waits for the next hub. One a hub got stays while the link it went over is up, and where that
// link only ended (a hub standing still past its heartbeat comes back over it): its answer or
// verdict is waited for, as long as its bound allows. A new hub's announcement ends it (taken back
// from the outgoing queue where a socket of the lost hub has not confirmed it).
const char* keptAfterHubLoss(const stIN_FLIGHT_t& inFlight, bool linkEnded, const HolderGone& holderGone);

// The answer time of a command in flight without its answer ran out by the clock: true when no hub
// got it (taken back, it is never carried out): answered "ERR3"/-3 now. False when it went to a hub
// socket: what that hub does is its answer (carried out, or not as it came past its start
// deadline), waited for while the hub exchanges (the bound then counts the exchange time,
// AbstService::exchangeMs).
bool answerTimeUp(const stIN_FLIGHT_t& inFlight);

// The service's stop, whatever ends it: its own signal, a twin's SIGINT, the device's stop (the hub
// ended first) or a failed service loop. What no hub took is answered as not carried out (taken back
// from the outgoing queue, it never is); what a hub that still runs took is that hub's to answer: its
// answer is waited for within the stop's bound and sent, and where none comes nothing is said for it;
// what waits behind it on its port or connection is answered as not carried out after that answer,
// or at the bound, in its order.
// The process ends kStopMs after the signal, well inside the 2 s a twin started by hand gives it
// (ClDualBootChecker::kTwinWaitMs); the answers are waited for and written within kStopAnswerMs of
// it (what the bound itself answers, in the time left), the rest is the service loop's to see its
// stop flag.
inline constexpr int kStopMs = 1000;
inline constexpr int kStopAnswerMs = 850;
struct stSTOP_t {
    // On the service loop's thread, at each idle turn of the stop: answers what is held and no running
    // hub took; true while the engine keeps a request for its hub's answer.
    std::function<bool()> answerHeld;
    std::function<bool()> written;  // every answer is out of the process (its writers are done)
    // The kept request's hub did not answer in the stop's time (kStopAnswerMs after the signal, or at
    // once where the loop failed): nothing is said for it, what waits behind it is answered as not
    // carried out. On a thread of its own: the engine's lock guards it.
    std::function<void()> giveUp;
};
// Set before the service loop runs; one engine per process.
void setStop(stSTOP_t stop);
// Whether the process has an engine whose answers its stop waits for.
bool hasStop();
// Async-signal-safe: the stop has begun.
void beginStop();
bool stopping();
// Async-signal-safe: nothing is held any more and the answers were written.
bool stopAnswered();
// The service loop's idle work: once the stop began, answers what is held and follows the writes.
void idle();
// The service loop failed, on its thread: no hub's answer can come any more. What is held and no hub
// took is answered, and its answers are written within kStopAnswerMs.
void loopFailed();
// At the stop, asked by the engine: true when a hub that still runs took the command in flight (it
// went to its socket): its answer is waited for. False when no hub took it (taken back here where it
// still waits) or the hub that took it has ended (the device's stop: the hub goes first): it is
// answered "ERR3"/-3 now, and never goes out again.
bool keptAtStop(const stIN_FLIGHT_t& inFlight);

// Replies a door has handed to its writer and the writer has not written yet (the line's frames).
void replyHandedOn();
void replyWritten();
int repliesUnwritten();

}  // namespace am::request_life
