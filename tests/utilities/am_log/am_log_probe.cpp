// Logger probe: runs a list of logger calls given on its command line, so each test gets a fresh logger.
// The system log's header first: the writers' macros must still win, and its
// priorities still be usable (the "trace" command).
#include <syslog.h>

#include "am_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

// Outside the anonymous namespace: its signature is "static void ClProbe::macros()".
struct ClProbe {
    static void macros()
    {
        LOG_ERROR("via %s", "macro");
        LOG_WARN("via %s", "macro");
        LOG_NOTICE("via %s", "macro");
        LOG_INFO("via %s", "macro");
        LOG_DEBUG("via %s", "macro");
    }
    // Two call sites of runs: 0 an error line, 1 an info line.
    static void run(int site, const char* text)
    {
        if (site == 0) {
            LOG_ERROR_RUN("%s", text);
        } else {
            LOG_INFO_RUN("%s", text);
        }
    }
};

namespace {

// The probe's clock once "clock" is given: it moves only at "advance".
class ProbeClock : public LogRunClock {
public:
    long long nowMs() const override { return ms.load(); }
    std::atomic<long long> ms{1000000};
};

using Writer = void (*)(const char*, const char*, int, const char*, ...);
const Writer kWriters[] = {logError, logWarn, logNotice, logInfo, logDebug};

void usage()
{
    fprintf(stderr, "usage: am_log_probe {w LEVEL SIGNATURE PATH LINE FORMAT ARG1 ARG2 | bt | macros | long N |\n"
                    "  threads N M LEN | setlevel V | settarget V | setenv NAME VALUE | trace |\n"
                    "  run SITE N TEXT | runs SITE N PREFIX | cycle SITE N K PREFIX | sleep MS |\n"
                    "  stream SITE N PREFIX MS | from SOURCE | clock | advance MS | marks |\n"
                    "  mark S | paced SOURCE N MS PREFIX | flood K R MS PREFIX | term | signalled K N PREFIX thread|main |\n"
                    "  trickle K MS PREFIX | stopwait MS | serving N}...\n");
    exit(2);
}

ProbeClock g_clock;
const long long kClockStart = g_clock.ms.load();
bool g_marks = false;

// A client that sends a new text at site 0 each `every` ms of the probe's clock while it moves on.
struct Paced {
    std::string source;
    std::string prefix;
    int left = 0;
    long long every = 0;
    long long nextMs = 0;
    int sent = 0;
};
Paced g_paced;

void sendPaced()
{
    while (g_paced.left > 0 && g_clock.ms.load() >= g_paced.nextMs) {
        const LogRunSource source(g_paced.source.c_str());
        ClProbe::run(0, (g_paced.prefix + std::to_string(g_paced.sent)).c_str());
        ++g_paced.sent;
        --g_paced.left;
        g_paced.nextMs += g_paced.every;
    }
}

// Moves the probe's clock on in steps of at most 100 ms, each with the lines due by then, as the
// runs' thread writes them; with "marks", a plain line "@S" at each whole second S since the start.
void advance(long long ms)
{
    for (long long left = ms; left > 0; left -= 100) {
        g_clock.ms += std::min(left, 100LL);
        writeDueLogRuns();
        const long long since = g_clock.ms.load() - kClockStart;
        if (g_marks && since % 1000 == 0) {
            logError("void ClMark::at()", "mark.cpp", 1, "@%lld", since / 1000);
        }
        sendPaced();
    }
}

// The lines a thread of "signalled" began.
std::atomic<long> g_begun{0};

// With "serving N": the stop's counts first, then the flood served until it began N more lines, as a
// service's stop second; -1 none.
std::atomic<long> g_serving{-1};

// Services end on SIGTERM this way: the counts asked of the runs' thread, then _exit. Last, on
// stdout: "begun N", the lines "signalled" began by then (serving: before the runs' end, which ends
// the process).
void onTerm(int)
{
    const bool serving = g_serving.load() >= 0;
    if (serving) {
        countLogRunsAtStop();
        for (const long until = g_begun.load() + g_serving.load(); g_begun.load() < until;) {
            struct timespec step = {0, 1000000L};
            nanosleep(&step, nullptr);
        }
    } else {
        endLogRunsAtStop();
    }
    char text[32] = "begun ";
    char digits[20];
    int n = 0;
    for (long begun = g_begun.load(); n == 0 || begun > 0; begun /= 10) {
        digits[n++] = static_cast<char>('0' + begun % 10);
    }
    int at = 6;
    while (n > 0) {
        text[at++] = digits[--n];
    }
    text[at++] = '\n';
    (void)!write(1, text, static_cast<size_t>(at));
    if (serving) {
        endLogRunsAndExit(0);
    }
    _exit(0);
}

void takeTerm()
{
    struct sigaction action {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    runStopHandlersOutsideTheLogger();
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<LogRunSource> source;
    for (int i = 1; i < argc; ++i) {
        const std::string cmd = argv[i];
        auto arg = [&](int k) -> const char* {
            if (i + k >= argc) {
                usage();
            }
            return argv[i + k];
        };
        if (cmd == "w") {
            // Two string arguments always follow, so the format may use up to two %s.
            const int level = atoi(arg(1));
            if (level < 0 || level > 4) {
                usage();
            }
            kWriters[level](arg(2), arg(3), atoi(arg(4)), arg(5), arg(6), arg(7));
            i += 7;
        } else if (cmd == "bt") {
            logError("void sigSegv(int)", "/src/kelvane.cpp", 42, "[bt] #%d %s\n", 3, "frame");
        } else if (cmd == "macros") {
            ClProbe::macros();
        } else if (cmd == "long") {
            const std::string text(static_cast<size_t>(atoi(arg(1))), 'x');
            logError("int ClLong::f()", "l.cpp", 1, "%s|", text.c_str());
            i += 1;
        } else if (cmd == "threads") {
            const int threads = atoi(arg(1));
            const int lines = atoi(arg(2));
            const size_t length = static_cast<size_t>(atoi(arg(3)));
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t) {
                pool.emplace_back([t, lines, length] {
                    const std::string text(length, static_cast<char>('a' + t));
                    for (int n = 0; n < lines; ++n) {
                        logError("void ClThread::run()", "t.cpp", t, "%s", text.c_str());
                    }
                });
            }
            for (auto& th : pool) {
                th.join();
            }
            i += 3;
        } else if (cmd == "run" || cmd == "runs") {
            // N lines of one text, or N texts PREFIX0, PREFIX1, ...
            const int site = atoi(arg(1));
            const int lines = atoi(arg(2));
            for (int n = 0; n < lines; ++n) {
                ClProbe::run(site, (cmd == "run" ? std::string(arg(3)) : arg(3) + std::to_string(n)).c_str());
            }
            i += 3;
        } else if (cmd == "cycle") {
            // N lines of K texts in turn, PREFIX0, PREFIX1, ..., as several clients interleave them.
            const int site = atoi(arg(1));
            const int lines = atoi(arg(2));
            const int texts = atoi(arg(3));
            for (int n = 0; n < lines; ++n) {
                ClProbe::run(site, (arg(4) + std::to_string(n % texts)).c_str());
            }
            i += 4;
        } else if (cmd == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(atoi(arg(1))));
            i += 1;
        } else if (cmd == "stream") {
            // N texts PREFIX0, PREFIX1, ..., one each MS of the probe's clock.
            const int site = atoi(arg(1));
            const int lines = atoi(arg(2));
            for (int n = 0; n < lines; ++n) {
                ClProbe::run(site, (arg(3) + std::to_string(n)).c_str());
                advance(atoll(arg(4)));
            }
            i += 4;
        } else if (cmd == "from") {
            // The run lines after it are of this client.
            source.reset();
            source.emplace(arg(1));
            i += 1;
        } else if (cmd == "marks") {
            g_marks = true;
        } else if (cmd == "mark") {
            logError("void ClMark::at()", "mark.cpp", 1, "@%s", arg(1));
            i += 1;
        } else if (cmd == "paced") {
            // From now on, as the clock moves: N texts PREFIX0, PREFIX1, ... of SOURCE, the first at once.
            g_paced = Paced{arg(1), arg(4), atoi(arg(2)), atoll(arg(3)), g_clock.ms.load(), 0};
            sendPaced();
            i += 4;
        } else if (cmd == "flood") {
            // For MS of the clock, in steps of 100 ms: each of K clients PREFIX0, PREFIX1, ... sends R new
            // texts a step, its own ("PREFIXk.n").
            const int clients = atoi(arg(1));
            const int perStep = atoi(arg(2));
            const long long ms = atoll(arg(3));
            const std::string prefix = arg(4);
            long sent = 0;
            for (long long done = 0; done < ms; done += 100) {
                for (int r = 0; r < perStep; ++r) {
                    for (int k = 0; k < clients; ++k) {
                        const LogRunSource from((prefix + std::to_string(k)).c_str());
                        ClProbe::run(0, (prefix + std::to_string(k) + "." + std::to_string(sent)).c_str());
                    }
                    ++sent;
                }
                advance(100);
            }
            i += 4;
        } else if (cmd == "trickle") {
            // For MS of the clock, in steps of 100 ms: each of K clients PREFIX0, PREFIX1, ... sends a new
            // text of its own a second ("PREFIXk.n"), client k at step k of each ten.
            const int clients = atoi(arg(1));
            const long long ms = atoll(arg(2));
            const std::string prefix = arg(3);
            long sent = 0;
            for (long long done = 0, step = 0; done < ms; done += 100, ++step) {
                for (int k = static_cast<int>(step % 10); k < clients; k += 10) {
                    const LogRunSource from((prefix + std::to_string(k)).c_str());
                    ClProbe::run(0, (prefix + std::to_string(k) + "." + std::to_string(sent++)).c_str());
                }
                advance(100);
            }
            i += 3;
        } else if (cmd == "stopwait") {
            setLogRunStopWaitMs(atoi(arg(1)));
            i += 1;
        } else if (cmd == "serving") {
            g_serving.store(atol(arg(1)));
            i += 1;
        } else if (cmd == "term") {
            takeTerm();
            raise(SIGTERM);
        } else if (cmd == "signalled") {
            // A thread sends new texts of K clients PREFIXk.n at site 0 without end; once it began N
            // lines, SIGTERM goes to that thread ("thread": most likely in the middle of the logger)
            // or to the main thread ("main": the flood goes on meanwhile).
            const int clients = atoi(arg(1));
            const long lines = atol(arg(2));
            const std::string prefix = arg(3);
            const bool toFlood = std::string(arg(4)) == "thread";
            takeTerm();
            std::thread flood([clients, prefix] {
                for (long n = 0;; ++n) {
                    const std::string client = prefix + std::to_string(n % clients);
                    const LogRunSource from(client.c_str());
                    const std::string text = client + "." + std::to_string(n);
                    g_begun.fetch_add(1);
                    ClProbe::run(0, text.c_str());
                }
            });
            while (g_begun.load() < lines) {
                std::this_thread::yield();
            }
            pthread_kill(toFlood ? flood.native_handle() : pthread_self(), SIGTERM);
            flood.join();  // never: the handler ends the process
            i += 4;
        } else if (cmd == "clock") {
            setLogRunClock(&g_clock);
        } else if (cmd == "advance") {
            advance(atoll(arg(1)));
            i += 1;
        } else if (cmd == "setlevel") {
            printf("setLogLevel %d\n", setLogLevel(arg(1)) ? 1 : 0);
            i += 1;
        } else if (cmd == "settarget") {
            printf("setLogTarget %d\n", setLogTarget(arg(1)) ? 1 : 0);
            i += 1;
        } else if (cmd == "setenv") {
            setenv(arg(1), arg(2), 1);
            i += 2;
        } else if (cmd == "trace") {
            // A message trace line of a service: no openlog of its own.
            syslog(LOG_LOCAL1 | LOG_INFO, "%s", "trace line");
        } else {
            usage();
        }
    }
    return 0;
}
