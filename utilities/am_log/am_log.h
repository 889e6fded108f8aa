// Logger: five writers configured once per process from AM_CAMERA_LOG_LEVEL, _TARGET and _TIMESTAMP.
#pragma once

// The writers' macros share three names with the system log's priorities. The
// system header comes first and its three macros become constants of the same
// value: "LOG_DEBUG(...)" is a log line, "LOG_LOCAL1 | LOG_DEBUG" a priority,
// whichever header a file includes first.
#include <syslog.h>
#undef LOG_NOTICE
#undef LOG_INFO
#undef LOG_DEBUG
inline constexpr int LOG_NOTICE = 5;
inline constexpr int LOG_INFO = 6;
inline constexpr int LOG_DEBUG = 7;

#include <cstdarg>

#define AM_LOG_PRINTF(f, a) __attribute__((format(printf, f, a)))

// A line's most bytes; the rest is cut. A long text logged as "%.*s" with this is cut before it is
// formatted, which for tens of KiB costs far less than formatting it whole and cutting after.
inline constexpr int kLogLineBytes = 2048;

void logError(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);
void logWarn(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);
void logNotice(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);
void logInfo(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);
void logDebug(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);

// One call site's lines, for a line that outside input can repeat without end (invalid requests,
// resets, datagrams): each text is a run of its own, its first line written as ever, its repeats
// counted, and once that text has not come for kLogRunQuietMs one line "TEXT (N more times)" ends
// the run. The site writes at most kLogRunTexts first lines at once and one more each
// kLogRunRefillMs. A new text while the site has none left is held, at most kLogRunHeld at once,
// and every held text is settled within kLogRunRefillMs of the first of them: a text of a light
// source (the client a LogRunSource names on the thread; light while it logged fewer than
// kLogRunLightLines lines lately, at all sites) is then written, a flooding source's text gets a line
// only from the site's refill and is counted otherwise. Light texts come before flooding ones, the
// texts of sources with fewer lines lately first among the light ones, and within each kind the
// sources take turns (a sweep over them, so their number needs no memory); a held text is never
// replaced by a newer text of its own source. The lines of texts neither
// written nor held are counted in one line "(N more lines of other texts)", written once the site
// has had no such line for kLogRunQuietMs or kLogRunRefillMs after the first, and at most once a
// kLogRunRefillMs. A static object of the call site (the _RUN macros); the logger's own, guarded by it.
inline constexpr int kLogRunQuietMs = 1000;
inline constexpr int kLogRunTexts = 8;
inline constexpr int kLogRunRefillMs = 10000;
inline constexpr int kLogRunHeld = 8;
// The lines of each source at every site of the process, halved each kLogRunRefillMs, below which a
// source is light: about a line a second. They are counted in a sketch of kLogRunSketchRows rows of
// places, a source's lines being the fewest of its places (so as many sources as a LAN holds are told
// apart, a light one taken for a flooding one only when each of its places is shared with one), and a
// source flooding across many sites is a flooding one at each.
inline constexpr long kLogRunLightLines = 16;
inline constexpr int kLogRunSketchRows = 4;
inline constexpr int kLogRunSketchWidth = 1024;
struct LogRunText {
    bool open = false;  // a run, or a held text
    int line = 0;  // where and at which level its first line was (or is to be) written
    int level = 0;
    unsigned long long hash = 0;
    unsigned long long source = 0;
    long long lastMs = 0;          // the text's last line, the runs' clock
    unsigned long long order = 0;  // and its place among the lines of every run
    unsigned long long heldOrder = 0;  // held: the place of its first line
    long repeats = 0;              // lines of the run not written
    char first[kLogLineBytes] = {};
};
struct LogRun {
    const char* prettyFunction = nullptr;
    const char* sourcePath = nullptr;
    int line = 0;
    int level = 0;
    bool listed = false;  // among the sites with a run or a count open
    LogRunText texts[kLogRunTexts];
    LogRunText held[kLogRunHeld];  // each waiting for a first line
    long long heldSinceMs = -1;  // the first of the held texts now came then; -1 none held
    unsigned long long sweep[2] = {0, 0};  // light, flooding: the place of the source of that kind written last
    int firstLines = kLogRunTexts;  // first lines the site may write now
    long long refilledMs = 0;
    long hidden = 0;  // lines of texts beyond the site's first lines, not yet counted in a line
    long long hiddenSinceMs = 0;
    long long hiddenLastMs = 0;
    unsigned long long hiddenOrder = 0;
    bool hiddenCounted = false;  // and the time of the last such count line
    long long hiddenLineMs = 0;
    LogRun* next = nullptr;      // the sites listed
    LogRun* nextKnown = nullptr;  // every site that has logged
};
// Starts the thread that ends the runs after their quiet, otherwise started by the first line of a run:
// a program with run lines calls it at its start, so that its threads stay the same from then on.
void startLogRuns();
void logRun(LogRun& run, int level, const char* prettyFunction, const char* sourcePath, int line, const char* format,
            ...) AM_LOG_PRINTF(6, 7);
// The same for a caller that passes its site on (a shared step logging under its handler's name); the
// lines of one LogRun may come from several lines of the site's function. Without a run: a plain line.
void logRunV(LogRun* run, int level, const char* prettyFunction, const char* sourcePath, int line, const char* format,
             va_list args) AM_LOG_PRINTF(6, 0);

// Ends every run now, its count line written, and gives every site its first lines again (a held
// text is written): a test between its cases, so that each case's lines are its own.
void endLogRuns();
// The same as the process ends, from any thread or a signal handler (async-signal-safe): the runs'
// thread ends them, and the caller waits for it at most kLogRunStopWaitMs; from then on a run line is
// written as it comes. A normal exit does it; a process that ends with _exit or abort calls it just
// before, so that every line is written or counted. A handler that interrupted its thread inside the
// logger would wait for a lock its own thread holds: it returns at once, unless the handler is in the
// care below.
inline constexpr int kLogRunStopWaitMs = 500;
void endLogRunsAtStop();
// At a stop signal of a process that still serves for a moment before it ends (and then calls
// endLogRunsAtStop): the counts so far written now, as endLogRunsAtStop waits for them, each run going
// on and the held texts settled; what comes until the end is held and counted as before, so a flood
// in the stop's last second adds a few lines, not a line for each of its lines.
void countLogRunsAtStop();
// The end of such a process: as endLogRunsAtStop, and the runs' thread ends the process (_exit with
// status) right after the counts, before another run line, or the caller does once it waited.
[[noreturn]] void endLogRunsAndExit(int status);
// A test's bound on those waits: a check of what a stop writes waits for the thread, on however busy
// a machine, instead of kLogRunStopWaitMs.
void setLogRunStopWaitMs(int ms);
// A program whose handlers of SIGINT, SIGQUIT and SIGTERM call endLogRunsAtStop calls this once they
// are installed: a stop signal that comes while its thread is inside the logger is handled as the
// thread leaves it (a moment later; a SA_SIGINFO handler then gets no context).
void runStopHandlersOutsideTheLogger();

// The client whose request the thread serves while the object lives (lanward: a connection's or a
// datagram's address): the held texts of run sites are told apart by it. Without one: source "".
class LogRunSource {
public:
    explicit LogRunSource(const char* name);
    ~LogRunSource();
    LogRunSource(const LogRunSource&) = delete;
    LogRunSource& operator=(const LogRunSource&) = delete;

private:
    unsigned long long m_previous;
};

// The runs' clock in milliseconds: the steady clock, or a test's, so that a case reaches the quiet and
// the refill without waiting them out.
class LogRunClock {
public:
    virtual ~LogRunClock() = default;
    virtual long long nowMs() const = 0;
};
// nullptr: the steady clock again. The clock must outlive its use.
void setLogRunClock(const LogRunClock* clock);
// Writes the lines due by the clock's time now (a test's clock moved on).
void writeDueLogRuns();

// Defaults for the environment, never overwriting a value already set.
bool setLogLevel(const char* value);
bool setLogTarget(const char* value);

// Call-site forms: the compiler's signature, the source path and the line.
#define LOG_ERROR(...) logError(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_WARN(...) logWarn(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_NOTICE(...) logNotice(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_INFO(...) logInfo(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_DEBUG(...) logDebug(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
// The same for a line of a run (LogRun): level 0 error, 1 warn, 3 info.
#define AM_LOG_RUN(level, ...)                                                              \
    do {                                                                                    \
        static LogRun amLogRun;                                                             \
        logRun(amLogRun, level, __PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__);      \
    } while (0)
#define LOG_ERROR_RUN(...) AM_LOG_RUN(0, __VA_ARGS__)
#define LOG_WARN_RUN(...) AM_LOG_RUN(1, __VA_ARGS__)
#define LOG_INFO_RUN(...) AM_LOG_RUN(3, __VA_ARGS__)
