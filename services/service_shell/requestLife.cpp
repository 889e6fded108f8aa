// A request's life in a service, one set of rules for the line and the LAN: its place among the
// replies, its command in flight when a hub goes or a new one comes, its answer time, the stop.
#include "requestLife.h"

#include "AbstService.h"
#include "ClDualBootChecker.h"
#include "am_log.h"
#include "am_path.h"
#include "serviceShell.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <utility>

#include <time.h>
#include <unistd.h>

namespace am::request_life {

namespace {

stSTOP_t g_stop;                        // set before the loop runs, then read only
std::atomic<bool> g_bHasStop{false};
std::atomic<bool> g_bStopping{false};
std::atomic<bool> g_bStopAnswered{false};
std::atomic<int64_t> g_iStopBeganMs{0};  // CLOCK_MONOTONIC, set by the first beginStop
bool g_bStopLogged = false;             // the loop's thread
bool g_bGiveUpArmed = false;            // the loop's thread
std::atomic<int> g_iRepliesUnwritten{0};

bool onService(const std::function<bool(apps_service::AbstService&)>& call)
{
    return am::service::withService([&](apps_service::AbstService& service) { return call(service) ? 1 : 0; }, 0) == 1;
}

// The hub process whose socket the command went to last; empty while none got it.
std::string holderOf(const stIN_FLIGHT_t& inFlight)
{
    if (inFlight.held) {
        return std::string();
    }
    std::string hub;
    onService([&](apps_service::AbstService& service) {
        hub = service.lastHandedTo(inFlight.messageId, inFlight.body);
        return false;
    });
    return hub;
}

// A hub's process ("hub-<pid>-<n>-<program>", the hubs of this machine) that has ended: its link
// closed with it. A pid that another program holds since is no hub. False where it still runs (a
// hub that stood still past its heartbeat) or cannot be told.
bool hubProcessEnded(const std::string& hub)
{
    constexpr char kPrefix[] = "hub-";
    if (hub.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) {
        return false;
    }
    char* end = nullptr;
    const long pid = std::strtol(hub.c_str() + sizeof(kPrefix) - 1, &end, 10);
    if (end == nullptr || *end != '-' || pid <= 0) {
        return false;
    }
    std::strtoul(end + 1, &end, 10);
    if (*end != '\0' && *end != '-') {
        return false;
    }
    // An id that names no program is the hub's.
    const std::string program = *end == '-' && end[1] != '\0' ? std::string(end + 1) : std::string("kelvane");
    return !ClDualBootChecker::processRuns(pid, program);
}

// Async-signal-safe.
int64_t monotonicMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The kept request's hub has until kStopAnswerMs after the signal, whatever the loop does by then
// (it ends at the stop's flag): a thread of its own gives it up at that moment.
void armGiveUp()
{
    if (g_bGiveUpArmed || !g_stop.giveUp) {
        return;
    }
    g_bGiveUpArmed = true;
    std::thread([] {
        const int64_t left = g_iStopBeganMs.load() + kStopAnswerMs - monotonicMs();
        if (left > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
        }
        g_stop.giveUp();
    }).detach();
}

}  // namespace

int32_t requestIdsStart(int32_t given)
{
    int32_t start = given;
    if (start >= 0) {
        start %= kRequestIdEnd;
    } else {
        std::random_device source;
        start = std::uniform_int_distribution<int32_t>(0, kRequestIdEnd - 1)(source);
    }
    LOG_INFO_RUN("Request ids start after %d", start);
    return start;
}

bool programRuns(const std::string& program)
{
    std::ifstream file(am::devicePath("/run/" + program + ".pid"));
    long pid = 0;
    return file >> pid && pid > 0 && pid != static_cast<long>(getpid()) && ClDualBootChecker::processRuns(pid, program);
}

bool HubWordWait::wait(bool hubToSpeak, std::function<void()> go)
{
    if (m_bGoingOn || (m_waiting.empty() && (!hubToSpeak || stopping()))) {
        return false;
    }
    if (m_waiting.empty()) {
        LOG_INFO_RUN("The hub has not spoken to this service yet: requests wait for it");
    }
    m_waiting.push_back({std::move(go), ipcStartDeadline(ipcMonotonicMs(), m_answerMs(), false)});
    if (m_pTimer == nullptr) {
        m_pTimer = new QTimer(m_pOwner);
        m_pTimer->setSingleShot(true);
        QObject::connect(m_pTimer, &QTimer::timeout, m_pOwner, [this] { goOn(false); });
    }
    if (!m_pTimer->isActive()) {
        startTimer();
    }
    return true;
}

void HubWordWait::goOn(bool all)
{
    // Past its deadline a request is answered as before the hub spoke.
    all = all || stopping();
    m_bGoingOn = true;
    while (!m_waiting.empty() && (all || ipcDeadlinePassed(m_waiting.front().startBy))) {
        const std::function<void()> go = std::move(m_waiting.front().go);
        m_waiting.pop_front();
        go();
    }
    m_bGoingOn = false;
    if (!m_waiting.empty()) {
        startTimer();
    }
}

void HubWordWait::startTimer()
{
    m_pTimer->start(std::max(1, static_cast<int>(m_waiting.front().startBy - ipcMonotonicMs())));
}

bool onOutgoingQueue(int messageId, const std::string& body)
{
    return onService([&](apps_service::AbstService& service) { return service.isQueued(messageId, body); });
}

void watchHubLinks(apps_service::AbstService& service, HubLost lost)
{
    service.setHubLinkLostHook([lost = std::move(lost)](const std::vector<std::string>& lostHubs) {
        // The link of a hub that is gone ends late on a loaded machine, after a new hub has taken the
        // command: only the hub that has it takes it away with its link. A hub whose process ended
        // (killed) answers nothing more: its command ends as at a new hub's announcement; one that
        // only stood still past its heartbeat may come back over the link.
        const bool ended = !lostHubs.empty() && std::all_of(lostHubs.begin(), lostHubs.end(), hubProcessEnded);
        const auto holderGone = [lostHubs](const std::string& holder) {
            return lostHubs.empty() || std::find(lostHubs.begin(), lostHubs.end(), holder) != lostHubs.end();
        };
        lost(ended ? "Link to the hub ended with its process" : "Link to the hub ended", !ended, holderGone);
    });
}

void hubAnnounced(const HubLost& lost)
{
    static std::string s_announcer;  // the loop's thread
    std::string hub;
    onService([&](apps_service::AbstService& service) {
        hub = service.requestingHub();
        return false;
    });
    if (!s_announcer.empty() && hub == s_announcer) {
        LOG_INFO_RUN("Announcement of the same hub again: its link to this service is back");
        return;
    }
    s_announcer = hub;
    // A new hub that took the command before its announcement came has it; another hub's is lost.
    lost("New announcement of the hub", false, [hub](const std::string& holder) { return hub.empty() || holder != hub; });
}

const char* keptAfterHubLoss(const stIN_FLIGHT_t& inFlight, bool linkEnded, const HolderGone& holderGone)
{
    // Asked now, not when the hub went: a command handed over meanwhile went to a hub still there.
    const std::string holder = holderOf(inFlight);
    if (holderGone && !holder.empty() && !holderGone(holder)) {
        return "the command in flight is with its hub, still there";
    }
    if (inFlight.awaitsVerdict) {
        return linkEnded ? "the command in flight waits on for its verdict" : nullptr;
    }
    if (inFlight.held || inFlight.queued) {
        return "the command in flight waits for the next hub";
    }
    if (onService([&](apps_service::AbstService& service) { return service.wentOverLiveLink(inFlight.messageId, inFlight.body); })) {
        return "the command in flight went to a hub socket still connected";
    }
    // A hub got it. One that only stood still (past its heartbeat) may come back over the link and
    // answer it; a new hub's announcement or the answer's bound ends it.
    if (linkEnded) {
        return "the command in flight went to that hub: its answer waits on";
    }
    if (onService([&](apps_service::AbstService& service) { return service.withdrawUntaken(inFlight.messageId, inFlight.body); })) {
        LOG_INFO_RUN("withdrawn from the hub socket it went to");
    }
    return nullptr;
}

bool answerTimeUp(const stIN_FLIGHT_t& inFlight)
{
    if (inFlight.held || (inFlight.queued && onService([&](apps_service::AbstService& service) {
                              return service.withdrawUntaken(inFlight.messageId, inFlight.body);
                          }))) {
        LOG_INFO_RUN("withdrawn before a hub took it");
        return true;
    }
    // Sent to a hub socket: that hub answers it, carried out or, reaching it past its start deadline,
    // not. Without a service nothing was sent: the answer is the failure.
    return !onService([](apps_service::AbstService&) { return true; });
}

bool keptAtStop(const stIN_FLIGHT_t& inFlight)
{
    if (inFlight.held) {
        return false;
    }
    if (inFlight.queued && am::service::takeBackUnsent(inFlight.messageId, inFlight.body)) {
        LOG_INFO_RUN("withdrawn before a hub took it");
        return false;
    }
    // It went to a hub socket: the hub it was handed to, or for a verdict that hub's latest word.
    std::string hub = holderOf(inFlight);
    const bool sent = onService([&](apps_service::AbstService& service) {
        if (hub.empty()) {
            hub = service.lastRequestingHub();
        }
        return true;
    });
    if (!sent) {
        return false;  // without a service nothing went out
    }
    if (!hubProcessEnded(hub)) {
        return true;
    }
    onService([&](apps_service::AbstService& service) { return service.withdrawUntaken(inFlight.messageId, inFlight.body); });
    return false;
}

void setStop(stSTOP_t stop)
{
    g_stop = std::move(stop);
    g_bHasStop.store(static_cast<bool>(g_stop.answerHeld));
}

bool hasStop()
{
    return g_bHasStop.load();
}

void beginStop()
{
    int64_t unset = 0;
    g_iStopBeganMs.compare_exchange_strong(unset, monotonicMs());
    g_bStopping.store(true);
}

bool stopping()
{
    return g_bStopping.load();
}

bool stopAnswered()
{
    return g_bStopAnswered.load();
}

void idle()
{
    if (!g_bStopping.load() || !g_bHasStop.load() || g_bStopAnswered.load()) {
        return;
    }
    if (!g_bStopLogged) {
        g_bStopLogged = true;
        LOG_INFO("Stopping: what no hub took is answered as not carried out, what a hub took waits for its answer");
    }
    // Asked again each turn: an answer that came, or a hub that ended meanwhile, settles what is kept.
    if (g_stop.answerHeld()) {
        armGiveUp();
    } else if (!g_stop.written || g_stop.written()) {
        g_bStopAnswered.store(true);
    }
}

void loopFailed()
{
    if (!g_bHasStop.load()) {
        return;
    }
    beginStop();
    LOG_INFO("The service loop failed: what no hub took is answered as not carried out");
    if (g_stop.answerHeld() && g_stop.giveUp) {
        g_stop.giveUp();
    }
    constexpr auto kStep = std::chrono::milliseconds(20);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopAnswerMs);
    while (g_stop.written && !g_stop.written() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kStep);
    }
}

void replyHandedOn()
{
    g_iRepliesUnwritten.fetch_add(1);
}

void replyWritten()
{
    g_iRepliesUnwritten.fetch_sub(1);
}

int repliesUnwritten()
{
    return g_iRepliesUnwritten.load();
}

}  // namespace am::request_life
