// The hub kelvane: start-up banner, version lines, the state machine and its loop, the stop and crash paths.
#include "ClDualBootChecker.h"
#include "ClStateMachine.h"
#include "am_log.h"
#include "am_path.h"
#include "clsvcconnection.h"
#include "requestWords.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <execinfo.h>
#include <unistd.h>
#include <uv.h>

namespace {

// The stop signal the handler recorded; the main thread carries the stop out.
std::atomic<int> s_iStopSignal{0};
// Wakes the default loop for the stop; set up before the handlers are installed.
uv_async_t s_uvStopWake;

// The stop on the loop waits this long at most for the verdicts the hub owes (a still, a record
// start or stop under way), the state machine running on meanwhile.
constexpr uint64_t kVerdictWaitMs = 10000;
uv_timer_t s_uvVerdictWait;
uint64_t s_verdictWaitSince = 0;  // the loop's time the wait began; 0 before

// Crash path: a step that does not finish in this time ends in abort() all the same.
constexpr unsigned kCrashLimitSeconds = 5;

void runStopSequence(int signalNumber)
{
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
        const uint64_t now = uv_now(uv_default_loop());
        if (s_verdictWaitSince == 0) {
            s_verdictWaitSince = now;
            LOG_INFO("sigstop %d: the verdicts owed are waited for", signalNumber);
            uv_timer_start(&s_uvVerdictWait, [](uv_timer_t*) { stopOnTheLoop(); }, 20, 20);
            return;
        }
        if (now - s_verdictWaitSince < kVerdictWaitMs) {
            return;
        }
        LOG_WARN("sigstop %d: a verdict owed did not come within %d ms", signalNumber, static_cast<int>(kVerdictWaitMs));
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
    std::ifstream version(am::devicePath("/usr/local/version"));
    if (!version) {
        return;
    }
    std::string line;
    while (std::getline(version, line)) {
        if (version.eof()) {
            break;  // the last line lacks its newline
        }
        LOG_INFO("%s", line.c_str());
    }
}

}  // namespace

// Handler of SIGINT, SIGQUIT and SIGTERM: records the signal only.
void sigStop(int signalNumber)
{
    // From here on no service's record is carried out; what was taken is answered by the stop.
    clSvcConnection::setHubStopping(true);
    int expected = 0;
    s_iStopSignal.compare_exchange_strong(expected, signalNumber);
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

    struct sigaction action {};
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    action.sa_handler = sigStop;
    for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM}) {
        sigaction(signalNumber, &action, nullptr);
    }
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
    LOG_NOTICE("Reached the finally point.");
    unlink(am::devicePath("/run/camera_ready").c_str());
    ClStateMachine::endInstance();
    if (rebootRequested) {
        LOG_WARN("request system reboot !");
    }
    LOG_DEBUG("End of process");
    return 0;
}
