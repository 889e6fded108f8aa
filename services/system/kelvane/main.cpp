// The hub kelvane: start-up banner, version lines, the state machine and its loop, the stop and crash paths.
#include "ClDualBootChecker.h"
#include "ClStateMachine.h"
#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"
#include "clsvcconnection.h"
#include "requestWords.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include <execinfo.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>
#include <uv.h>

namespace {

// The stop signal the handler recorded; the main thread carries the stop out.
std::atomic<int> s_iStopSignal{0};
// Wakes the default loop for the stop; set up before the handlers are installed.
uv_async_t s_uvStopWake;

// Who sent the stop signal (0: the kernel or unknown), recorded with the first signal.
std::atomic<pid_t> s_signalSender{0};

// The stop's bounds, from the signal by the clock, whatever the main thread does meanwhile (a state
// waiting on the camera blocks the loop); the stop's own thread keeps them. Until answersByMs the loop
// waits for the verdicts the hub owes (a still, a record start or stop under way), the state machine
// running on; then each one still owed is answered failed and the services get until endsByMs to take
// the answers; then the process ends.
struct stSTOP_BOUND_t {
    int answersByMs;
    int endsByMs;
    int saveWaitMs;  // how long the end's write of a pending save waits for a busy main loop
};
// The device's stop (scripts/device.sh, a user's kill).
constexpr stSTOP_BOUND_t kDeviceStop{10000, 10000 + ClStateMachine::clService::kFlushLimitMs,
                                     ClStateMachine::kFlushWaitMs};
// A twin started by hand (its SIGINT): it looks again ClDualBootChecker::kTwinWaitMs after the signal and
// takes over only when this hub has gone, so the hub ends within a second, as a service does.
constexpr stSTOP_BOUND_t kTwinStop{600, 1000, 100};
static_assert(kTwinStop.endsByMs * 2 <= ClDualBootChecker::kTwinWaitMs, "a twin must find the hub gone");

uv_timer_t s_uvVerdictWait;
bool s_verdictWaitBegun = false;
// Posted by the handler (async-signal-safe): wakes the bound's thread.
sem_t s_stopBegun;
std::atomic<int64_t> s_signalledAtMs{0};
// The end runs once: on the main thread, or at the bound on the bound's thread.
std::atomic<bool> s_endClaimed{false};

// Crash path: a step that does not finish in this time ends in abort() all the same.
constexpr unsigned kCrashLimitSeconds = 5;

int64_t monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// True for the one caller that carries the end out; the other waits for the process to end.
bool claimEnd()
{
    return !s_endClaimed.exchange(true);
}

[[noreturn]] void awaitTheOtherEnd()
{
    for (;;) {
        pause();
    }
}

void sleepUntilMs(int64_t until)
{
    for (int64_t now = monotonicMs(); now < until; now = monotonicMs()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(until - now));
    }
}

// A SIGINT from a live process of the hub's own program is a twin started by hand taking over.
bool fromTwin(int signalNumber, pid_t sender)
{
    return signalNumber == SIGINT && sender > 0 && sender != getpid() &&
           ClDualBootChecker::processRuns(sender, ClDualBootChecker::ownName());
}

// The bound's thread: from the signal it waits until the bound's answersByMs; a hub still alive then
// answers what it owes as not done, lets the services take their answers and ends. When the main
// thread's end is under way it gets until endsByMs to finish.
void watchStopBound()
{
    while (sem_wait(&s_stopBegun) != 0) {
    }
    const int signalNumber = s_iStopSignal.load();
    const pid_t sender = s_signalSender.load();
    const bool twin = fromTwin(signalNumber, sender);
    const stSTOP_BOUND_t& bound = twin ? kTwinStop : kDeviceStop;
    if (twin) {
        LOG_INFO("sigstop %d: a twin (pid %d) takes over: the hub ends within %d ms", signalNumber,
                 static_cast<int>(sender), bound.endsByMs);
    }
    const int64_t signalledAt = s_signalledAtMs.load();
    sleepUntilMs(signalledAt + bound.answersByMs);
    if (claimEnd()) {
        LOG_WARN("sigstop %d: the hub is still busy %d ms after the signal: it ends now", signalNumber,
                 bound.answersByMs);
        ClStateMachine::endAtBound(bound.endsByMs - bound.answersByMs, bound.saveWaitMs);
    } else {
        sleepUntilMs(signalledAt + bound.endsByMs);
        LOG_WARN("sigstop %d: the hub's end did not finish within its bound", signalNumber);
    }
    unlink(am::devicePath("/run/camera_ready").c_str());
    endLogRunsAtStop();
    _exit(1);
}

void runStopSequence(int signalNumber)
{
    if (!claimEnd()) {
        awaitTheOtherEnd();
    }
    LOG_WARN("sigstop %d", signalNumber);
    ClStateMachine::endInstance();
    // The device is no longer ready, whichever way the hub ends.
    unlink(am::devicePath("/run/camera_ready").c_str());
    std::exit(1);
}

// Between main's steps and on the loop: runs the stop once a signal came.
void stopIfSignalled()
{
    const int signalNumber = s_iStopSignal.load();
    if (signalNumber != 0) {
        runStopSequence(signalNumber);
    }
}

// On the loop, once a signal came: an action the hub took is carried to its verdict (its requester is
// told what the device did), then the stop runs. Records that come meanwhile are not carried out.
void stopOnTheLoop()
{
    const int signalNumber = s_iStopSignal.load();
    if (signalNumber == 0) {
        return;
    }
    if (ClStateMachine::owesVerdict()) {
        // Until they come or the bound's thread ends the hub.
        if (!s_verdictWaitBegun) {
            s_verdictWaitBegun = true;
            LOG_INFO("sigstop %d: the verdicts owed are waited for", signalNumber);
            uv_timer_start(&s_uvVerdictWait, [](uv_timer_t*) { stopOnTheLoop(); }, 20, 20);
        }
        return;
    }
    runStopSequence(signalNumber);
}

void printBanner()
{
    std::fputs("\x1b[1;36m\n"
               " _  __     _\n"
               "| |/ /___ | |__   __ __ _ _ __   ___\n"
               "| ' // _ \\| |\\ \\ / // _` | '_ \\ / _ \\\n"
               "| . \\  __/| | \\ V /| (_| | | | |  __/\n"
               "|_|\\_\\___||_|  \\_/  \\__,_|_| |_|\\___|\n",
               stdout);
    for (int group = 0; group < 12; ++group) {
        std::fputs("  \t", stdout);
    }
    std::fputs("\n\x1b[0m", stdout);
    std::fflush(stdout);
}

void logVersionLines()
{
    std::string content;
    if (!am::readRegularFile(am::devicePath("/usr/local/version"), &content)) {
        return;
    }
    std::istringstream version(content);
    std::string line;
    while (std::getline(version, line)) {
        if (version.eof()) {
            break;  // the last line lacks its newline
        }
        LOG_INFO("%s", line.c_str());
    }
}

}  // namespace

// Handler of SIGINT, SIGQUIT and SIGTERM (SA_SIGINFO): records the signal and its sender only.
void sigStop(int signalNumber, siginfo_t* info, void*)
{
    // From here on no service's record is carried out; what was taken is answered by the stop.
    clSvcConnection::setHubStopping(true);
    ClStateMachine::noteStopSignal();
    int expected = 0;
    if (s_iStopSignal.compare_exchange_strong(expected, signalNumber)) {
        s_signalSender.store(info != nullptr && info->si_code == SI_USER ? info->si_pid : 0);
        s_signalledAtMs.store(monotonicMs());
        sem_post(&s_stopBegun);
    }
    uv_async_send(&s_uvStopWake);
}

// Handler of SIGSEGV, on the faulting thread.
void errorTrace(int signalNumber)
{
    // A step that waits on what the faulting thread holds must not keep the process alive.
    std::signal(SIGALRM, [](int) { std::abort(); });
    alarm(kCrashLimitSeconds);
    LOG_WARN("errorTrace %d", signalNumber);
    void* frames[16];
    const int count = backtrace(frames, 16);
    char** texts = backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i) {
        LOG_ERROR("[bt] #%d %s\n", i, texts != nullptr ? texts[i] : "?");
    }
    ClStateMachine::destroyInstance();
    std::abort();
}

int main()
{
    // The wake-up of the stop, on the default loop the state machine runs; it keeps no loop alive.
    uv_async_init(uv_default_loop(), &s_uvStopWake, [](uv_async_t*) { stopOnTheLoop(); });
    uv_unref(reinterpret_cast<uv_handle_t*>(&s_uvStopWake));
    uv_timer_init(uv_default_loop(), &s_uvVerdictWait);
    sem_init(&s_stopBegun, 0, 0);
    std::thread(watchStopBound).detach();

    struct sigaction action {};
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = sigStop;
    for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM}) {
        sigaction(signalNumber, &action, nullptr);
    }
    action.sa_flags = SA_RESTART;
    action.sa_handler = errorTrace;
    sigaction(SIGSEGV, &action, nullptr);

    setLogLevel("debug");
    setLogTarget("syslog");

    const int single = ClDualBootChecker::ensureSingleInstance(ClDualBootChecker::kTwinWaitMs,
                                                               [] { return s_iStopSignal.load() != 0; });
    stopIfSignalled();
    if (single != 0) {
        return 1;
    }
    printBanner();
    logVersionLines();
    // Lines that requests of the services repeat are written once a run.
    startLogRuns();
    stopIfSignalled();

    bool rebootRequested = false;
    LOG_DEBUG("Create StateMachine");
    if (ClStateMachine::createInstance() < 0) {
        LOG_ERROR("Failed to create an instance of StateMachine");
        rebootRequested = true;
    } else {
        stopIfSignalled();
        const int result = ClStateMachine::s_pInstance->runEventLoop();
        stopIfSignalled();
        if (result < 0) {
            LOG_ERROR("runEventLoop %s", uv_strerror(result));
            rebootRequested = true;
        }
        if (ClStateMachine::isRebootRequested(request_words::REQ_REBOOT)) {
            LOG_WARN("Requested to reboot system");
            rebootRequested = true;
        }
    }
    if (!claimEnd()) {
        awaitTheOtherEnd();
    }
    LOG_NOTICE("Reached the finally point.");
    unlink(am::devicePath("/run/camera_ready").c_str());
    ClStateMachine::endInstance();
    if (rebootRequested) {
        LOG_WARN("request system reboot !");
    }
    LOG_DEBUG("End of process");
    return 0;
}
