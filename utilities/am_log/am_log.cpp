// Logger: one line per call, configured once per process, written to stderr, the system log, a file or nowhere.
#include "am_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <strings.h>
#include <syslog.h>
#include <unistd.h>

namespace {

enum Level { kError = 0, kWarn = 1, kNotice = 2, kInfo = 3, kDebug = 4 };
enum Target { kStderr = 0, kSyslog = 1, kFile = 2, kNowhere = 3 };

// Fixed sizes: a written line never needs the heap.
constexpr size_t kNameSize = 256;     // signature, class name, method text, file name
constexpr size_t kFormatSize = 2048;  // caller's format
constexpr size_t kLineSize = kLogLineBytes;  // built line
constexpr size_t kOutputSize = 4096;  // line with time stamp and ending

struct LevelStyle {
    const char* word;
    int priority;
    const char* wordColour;
    const char* messageColour;
};

// Indexed by level number.
const LevelStyle kLevels[] = {
    {"ERROR", LOG_ERR, "1;31", "31"},
    {"WARN", LOG_WARNING, "1;33", "33"},
    {"NOTICE", LOG_NOTICE, "1;35", "35"},
    {"INFO", LOG_INFO, "1;32", "32"},
    {"DEBUG", LOG_DEBUG, "1;34", "34"},
};

struct LevelWord {
    const char* word;
    int level;
};

const LevelWord kLevelWords[] = {
    {"error", kError}, {"warn", kWarn}, {"notice", kNotice}, {"info", kInfo}, {"debug", kDebug}, {"0", kError},
};

const char* const kTimestampWords[] = {"yes", "true", "1", "on"};

// Owns the descriptor of the file target until the process ends.
class LogFile {
public:
    virtual ~LogFile()
    {
        if (fd >= 0) {
            close(fd);
        }
        fd = -1;
    }
    int fd = -1;
};

// Process-wide state. The lock guards configuration, the output step, the
// target and the log file; level and configured are only written under it and
// never change once configured, so the level is then read without it.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> g_configured{false};
std::atomic<int> g_level{kWarn};
int g_target = kStderr;
bool g_timestamp = false;
LogFile g_logFile;
// openlog() keeps only the pointer: the ident of the last system-log line
// lives here (guarded by the lock) so later syslog() calls of the process can use it.
char g_ident[kNameSize];

int parseLevel(const char* value)
{
    if (value == nullptr) {
        return kError;
    }
    const long number = std::strtol(value, nullptr, 10);
    if (number != 0) {
        return (number >= 1 && number <= 4) ? static_cast<int>(number) : kWarn;
    }
    for (const auto& w : kLevelWords) {
        if (strcasecmp(value, w.word) == 0) {
            return w.level;
        }
    }
    return kWarn;
}

bool parseTimestamp(const char* value)
{
    if (value == nullptr) {
        return false;
    }
    for (const char* word : kTimestampWords) {
        if (strcasecmp(value, word) == 0) {
            return true;
        }
    }
    return false;
}

// The system's error text without the shared buffer of strerror().
const char* errorText(int error, char* buffer, size_t size)
{
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strerror_r(error, buffer, size);
#else
    return strerror_r(error, buffer, size) == 0 ? buffer : "Unknown error";
#endif
}

// Called with the lock held.
void openLogFile(const char* path)
{
    // Append: several processes may share one file, each line lands at its end.
    // Close-on-exec: the commands the programs run must not inherit the log file.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        char reason[128];
        fprintf(stderr, "Failed to open file %s: %s(Reset log target to stderr)", path,
                errorText(errno, reason, sizeof(reason)));
        g_target = kStderr;
        return;
    }
    if (g_logFile.fd >= 0) {
        close(g_logFile.fd);
    }
    g_logFile.fd = fd;
    g_target = kFile;
}

// Called with the lock held.
void configureTarget(const char* value)
{
    if (value == nullptr || strcasecmp(value, "stderr") == 0) {
        g_target = kStderr;
    } else if (strcasecmp(value, "syslog") == 0) {
        g_target = kSyslog;
    } else if (strncasecmp(value, "file:", 5) == 0 && value[5] != '\0') {
        openLogFile(value + 5);
    } else {
        g_target = kNowhere;
    }
}

// Called with the lock held.
void configure()
{
    g_level.store(parseLevel(std::getenv("AM_CAMERA_LOG_LEVEL")), std::memory_order_relaxed);
    configureTarget(std::getenv("AM_CAMERA_LOG_TARGET"));
    g_timestamp = parseTimestamp(std::getenv("AM_CAMERA_LOG_TIMESTAMP"));
    if (g_timestamp) {
        tzset();  // localtime_r() need not read the time zone itself
    }
    g_configured.store(true, std::memory_order_release);
}

// Copies at most size - 1 characters and terminates.
void copyCut(char* dest, size_t size, const char* src, size_t length)
{
    const size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

void copyCut(char* dest, size_t size, const char* src)
{
    copyCut(dest, size, src, strnlen(src, size - 1));
}

// Class name, method text and file name of one call site.
struct Origin {
    char className[kNameSize];
    char method[kNameSize];
    char fileName[kNameSize];
};

void deriveOrigin(const char* prettyFunction, const char* sourcePath, Origin& origin)
{
    char signature[kNameSize];
    copyCut(signature, sizeof(signature), prettyFunction != nullptr ? prettyFunction : "");
    const char* scope = std::strstr(signature, "::");
    if (scope == nullptr) {
        copyCut(origin.className, sizeof(origin.className), "Function");
        copyCut(origin.method, sizeof(origin.method), signature);
    } else {
        const char* start = signature;
        for (const char* p = signature; p < scope; ++p) {
            if (*p == ' ') {
                start = p + 1;
            }
        }
        copyCut(origin.className, sizeof(origin.className), start, static_cast<size_t>(scope - start));
        copyCut(origin.method, sizeof(origin.method), scope + 2);
    }

    char path[kNameSize];
    copyCut(path, sizeof(path), sourcePath != nullptr ? sourcePath : "");
    const char* slash = std::strrchr(path, '/');
    copyCut(origin.fileName, sizeof(origin.fileName), slash != nullptr ? slash + 1 : path);
}

// The length of a text of `used` characters after snprintf() appended `written` more to it, cut to fit `size`.
size_t appendCut(size_t size, size_t used, int written)
{
    if (written < 0) {
        return used;
    }
    const size_t total = used + static_cast<size_t>(written);
    return total < size - 1 ? total : size - 1;
}

// Builds the line for the target into `line` (kLineSize), the message last; a tail after it is kept
// whole, the message cut to leave room for it.
void buildLine(int target, int level, const Origin& o, int lineNumber, const char* format, va_list args,
               const char* tail, char* line)
{
    const LevelStyle& style = kLevels[level];
    size_t used = 0;
    int n;
    if (target == kSyslog) {
        n = snprintf(line, kLineSize, "[%6s][%s:%d: %s]: ", style.word, o.fileName, lineNumber, o.method);
    } else if (target == kFile) {
        n = snprintf(line, kLineSize, "[%20s][%6s][%s:%d: %s]: ", o.className, style.word, o.fileName, lineNumber,
                     o.method);
    } else {
        n = snprintf(line, kLineSize, "[\x1b[1;32m%20s\x1b[0m][\x1b[%sm%6s\x1b[0m]\x1b[36m[%s:%d: %s]: \x1b[0m\x1b[%sm",
                     o.className, style.wordColour, style.word, o.fileName, lineNumber, o.method,
                     style.messageColour);
    }
    used = appendCut(kLineSize, used, n);
    const size_t tailLength = strlen(tail);
    const size_t room = kLineSize - used > tailLength ? kLineSize - used - tailLength : 1;
    used = appendCut(kLineSize - tailLength, used, vsnprintf(line + used, room, format, args));
    used = appendCut(kLineSize, used, snprintf(line + used, kLineSize - used, "%s", tail));
    if (target != kSyslog && target != kFile) {
        snprintf(line + used, kLineSize - used, "\x1b[0m");
    }
}

void buildOutput(const char* line, bool timestamp, char* output)
{
    if (!timestamp) {
        snprintf(output, kOutputSize, "%s\n", line);
        return;
    }
    char stamp[32] = "";
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr && asctime_r(&local, stamp) != nullptr) {
        stamp[strcspn(stamp, "\n")] = '\0';
    }
    snprintf(output, kOutputSize, "[%s]%s\n", stamp, line);
}

void writeStderr(const char* text)
{
    fputs(text, stderr);
}

// Called with the lock held.
bool writeFile(const char* text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(g_logFile.fd, text, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Called with the lock held.
void writeSyslog(const char* className, int priority, const char* line)
{
    if (std::strcmp(g_ident, className) != 0) {
        copyCut(g_ident, sizeof(g_ident), className);
    }
    openlog(g_ident, LOG_PID, LOG_USER);
    syslog(priority, "%s\n", line);
}

// A stop handler that has the runs' thread write the counts (endLogRunsAtStop) must not run on a thread
// that holds a lock of the logger, which that thread then needs. A thread counts its way in and out of
// the logger (no system call: every line at debug passes here), and the stop handlers the program put in
// runStopHandlersOutsideTheLogger's care wait for its way out. Static TLS: read in a handler.
__attribute__((tls_model("initial-exec"))) thread_local volatile sig_atomic_t t_inLogger = 0;
// A stop signal that came while the thread was in the logger, and its details.
__attribute__((tls_model("initial-exec"))) thread_local volatile sig_atomic_t t_owedSignal = 0;
__attribute__((tls_model("initial-exec"))) thread_local siginfo_t t_owedInfo;

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM};
// The program's own handlers of kStopSignals, set once before the signals are taken over.
constexpr int kStopSignalCount = static_cast<int>(sizeof(kStopSignals) / sizeof(kStopSignals[0]));
struct sigaction g_stopHandlers[kStopSignalCount];

int stopIndex(int signalNumber)
{
    for (int i = 0; i < kStopSignalCount; ++i) {
        if (kStopSignals[i] == signalNumber) {
            return i;
        }
    }
    return -1;
}

void callStopHandler(int signalNumber, siginfo_t* info, void* context)
{
    const struct sigaction& handler = g_stopHandlers[stopIndex(signalNumber)];
    if ((handler.sa_flags & SA_SIGINFO) != 0) {
        handler.sa_sigaction(signalNumber, info, context);
    } else {
        handler.sa_handler(signalNumber);
    }
}

void onStopSignal(int signalNumber, siginfo_t* info, void* context)
{
    if (t_owedSignal != 0) {
        return;  // the stop owed already runs as the thread leaves the logger
    }
    if (t_inLogger == 0) {
        callStopHandler(signalNumber, info, context);
    } else {
        t_owedInfo = *info;
        t_owedSignal = signalNumber;
    }
}

// On the way out of the logger: the handler owed runs now, as the kernel would have run it.
void runOwedStopHandler()
{
    const int savedErrno = errno;
    const int signalNumber = t_owedSignal;
    sigset_t mask = g_stopHandlers[stopIndex(signalNumber)].sa_mask;
    sigaddset(&mask, signalNumber);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &mask, &before);
    siginfo_t info = t_owedInfo;
    t_owedSignal = 0;
    callStopHandler(signalNumber, &info, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = savedErrno;
}

// While it lives the thread is in the logger; it goes around each lock of the logger.
class InLogger {
public:
    InLogger()
    {
        t_inLogger = t_inLogger + 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~InLogger()
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        t_inLogger = t_inLogger - 1;
        if (t_inLogger == 0 && t_owedSignal != 0) {
            runOwedStopHandler();
        }
    }
    InLogger(const InLogger&) = delete;
    InLogger& operator=(const InLogger&) = delete;
};

// Configures the logger at the first call: the target a line of the level goes to, or -1 when it is not written.
int targetFor(int level, bool& timestamp)
{
    const InLogger inLogger;
    pthread_mutex_lock(&g_lock);
    if (!g_configured.load(std::memory_order_acquire)) {
        configure();
    }
    const int target = g_target;
    timestamp = g_timestamp;
    pthread_mutex_unlock(&g_lock);
    // Nowhere never changes to another target: skip the formatting.
    return g_level.load(std::memory_order_relaxed) < level || target == kNowhere ? -1 : target;
}

// The caller's format cut to its first 2047 characters, without one newline at its very end.
void cutFormat(const char* format, char* callerFormat)
{
    copyCut(callerFormat, kFormatSize, format != nullptr ? format : "");
    const size_t formatLength = strlen(callerFormat);
    if (formatLength > 0 && callerFormat[formatLength - 1] == '\n') {
        callerFormat[formatLength - 1] = '\0';
    }
}

void writeLine(int level, const char* prettyFunction, const char* sourcePath, int lineNumber, const char* format,
               va_list args, const char* tail = "")
{
    bool timestamp = false;
    const int target = targetFor(level, timestamp);
    if (target < 0) {
        return;
    }

    Origin origin;
    deriveOrigin(prettyFunction, sourcePath, origin);

    char callerFormat[kFormatSize];
    cutFormat(format, callerFormat);

    char line[kLineSize];
    buildLine(target, level, origin, lineNumber, callerFormat, args, tail, line);

    char output[kOutputSize];
    if (target != kSyslog) {
        buildOutput(line, timestamp, output);
    }

    const InLogger inLogger;
    pthread_mutex_lock(&g_lock);
    switch (g_target) {
    case kSyslog:
        writeSyslog(origin.className, kLevels[level].priority, line);
        break;
    case kFile:
        if (!writeFile(output)) {
            char reason[128];
            fprintf(stderr, "%s: %s: %d\n", "\x1b[1;31mFailed writing logs to file. Redirect log to console\x1b[0m",
                    errorText(errno, reason, sizeof(reason)), g_logFile.fd);
            close(g_logFile.fd);
            g_logFile.fd = -1;
            g_target = kStderr;
            writeStderr(output);
        }
        break;
    case kStderr:
        writeStderr(output);
        break;
    default:
        break;
    }
    pthread_mutex_unlock(&g_lock);
}

void writeFormatted(int level, const char* prettyFunction, const char* sourcePath, int lineNumber, const char* tail,
                    const char* format, ...) AM_LOG_PRINTF(6, 7);
void writeFormatted(int level, const char* prettyFunction, const char* sourcePath, int lineNumber, const char* tail,
                    const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(level, prettyFunction, sourcePath, lineNumber, format, args, tail);
    va_end(args);
}

// The sites with a run or a count open and the thread that ends each after its quiet. Never freed:
// the thread outlives main.
struct Runs {
    Runs() { sem_init(&wake, 0, 0); }
    std::mutex lock;  // guards every LogRun, and the lines they write keep its order
    // Wakes the thread: posted under the lock, or by a signal handler (endLogRunsAtStop).
    sem_t wake;
    LogRun* listed = nullptr;
    LogRun* known = nullptr;
    unsigned long long lines = 0;  // the run lines so far, which orders the runs' last lines
    bool summarising = false;
};

// Set once the thread runs, for endLogRunsAtStop, which may not construct anything.
std::atomic<Runs*> g_summarisingRuns{nullptr};
// Stops asked of the thread and carried out by it, and the counts asked at a stop signal.
std::atomic<unsigned> g_stopsAsked{0};
std::atomic<unsigned> g_stopsDone{0};
std::atomic<unsigned> g_countsAsked{0};
std::atomic<unsigned> g_countsDone{0};
// The status the thread ends the process with once it ended the runs (endLogRunsAndExit); -1 none.
std::atomic<int> g_exitStatus{-1};
// The most a stop waits for the thread (kLogRunStopWaitMs, or a test's).
std::atomic<int> g_stopWaitMs{kLogRunStopWaitMs};
// Set by the first stop carried out, under the runs' lock: the process ends within moments, so a run
// line after it is written as it comes, never held or counted for a line that would not be written.
bool g_runsEnded = false;

Runs& runs()
{
    static Runs* const all = new Runs;
    return *all;
}

std::atomic<const LogRunClock*> g_runClock{nullptr};
// The source the thread serves now (LogRunSource); 0 is none.
thread_local unsigned long long t_source = 0;

long long runsMs()
{
    if (const LogRunClock* clock = g_runClock.load(std::memory_order_acquire)) {
        return clock->nowMs();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

unsigned long long textHash(const char* text)
{
    unsigned long long hash = 14695981039346656037ull;
    for (; *text != '\0'; ++text) {
        hash = (hash ^ static_cast<unsigned char>(*text)) * 1099511628211ull;
    }
    return hash;
}

// A source's place on the sweep: spread over the whole range, so that no choice of names bunches.
unsigned long long placeOf(unsigned long long source)
{
    unsigned long long z = source + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Called with the runs' lock held, as are the helpers below.
// Ends one text's run: its count line when lines were not written.
void endText(const LogRun& site, LogRunText& text)
{
    text.open = false;
    if (text.repeats > 0) {
        char tail[48];
        snprintf(tail, sizeof(tail), " (%ld more times)", text.repeats);
        writeFormatted(text.level, site.prettyFunction, site.sourcePath, text.line, tail, "%s", text.first);
    }
    text.repeats = 0;
}

void writeHidden(LogRun& site, long long now)
{
    writeFormatted(site.level, site.prettyFunction, site.sourcePath, site.line, "", "(%ld more lines of other texts)",
                   site.hidden);
    site.hidden = 0;
    site.hiddenCounted = true;
    site.hiddenLineMs = now;
}

// Counts lines of texts the site neither wrote nor holds; true for the first of a count.
bool hide(LogRun& site, long lines, long long now, unsigned long long order)
{
    const bool first = site.hidden == 0;
    if (first) {
        site.hiddenSinceMs = now;
    }
    site.hidden += lines;
    site.hiddenLastMs = now;
    site.hiddenOrder = order;
    return first;
}

// The sketch's places of a source, one in each row.
int sketchPlace(unsigned long long source, int row)
{
    return static_cast<int>(placeOf(source ^ (0x5851f42d4c957f2dull * static_cast<unsigned long long>(row + 1))) %
                            static_cast<unsigned long long>(kLogRunSketchWidth));
}

// The sources' lines at every site of the process: a source that floods across many sites is a
// flooding one at each, though each has only a few of its lines. Guarded by the runs' lock.
struct SourceLines {
    unsigned short places[kLogRunSketchRows][kLogRunSketchWidth] = {};
    long long epoch = 0;  // the refill period it was last halved in
    bool any = false;     // a place not 0
};

SourceLines& sourceLines()
{
    static SourceLines* const lines = new SourceLines;
    return *lines;
}

// The sketch halved to the refill period of now.
SourceLines& halvedSketch(long long now)
{
    SourceLines& sketch = sourceLines();
    const long long epoch = now / kLogRunRefillMs;
    const long long periods = epoch - sketch.epoch;
    sketch.epoch = epoch;
    if (periods > 0 && sketch.any) {
        bool any = false;
        for (auto& row : sketch.places) {
            for (unsigned short& lines : row) {
                lines = periods >= 16 ? 0 : static_cast<unsigned short>(lines >> periods);
                any = any || lines != 0;
            }
        }
        sketch.any = any;
    }
    return sketch;
}

// One more line of the source.
void countLine(unsigned long long source, long long now)
{
    SourceLines& sketch = halvedSketch(now);
    for (int row = 0; row < kLogRunSketchRows; ++row) {
        unsigned short& lines = sketch.places[row][sketchPlace(source, row)];
        if (lines < 0xffff) {
            ++lines;
        }
    }
    sketch.any = true;
}

// The source's lines lately: at least its own (others' share a place only now and then).
long linesOf(unsigned long long source, long long now)
{
    SourceLines& sketch = halvedSketch(now);
    long least = 0xffff;
    for (int row = 0; row < kLogRunSketchRows; ++row) {
        least = std::min<long>(least, sketch.places[row][sketchPlace(source, row)]);
    }
    return least;
}

// 0 a light source, 1 a flooding one: one that logged kLogRunLightLines lines lately.
int kindOf(LogRun&, unsigned long long source, long long now)
{
    return linesOf(source, now) < kLogRunLightLines ? 0 : 1;
}

// Where a held text stands in the line: a light source's before a flooding one's, and among the light
// ones the source with fewer lines lately first (a client's few words before the texts of the many
// that each send about one a second); then each source's oldest before its later ones, then the
// sources of each kind in turn (the one after the source of that kind written last, on its sweep),
// then the oldest. A new text takes the place of the last held when it stands before it; the next
// first line goes to the first flooding one (the light ones are written when they are settled anyway).
struct HeldKey {
    int kind;    // 0 light, 1 flooding
    long lines;  // light: its source's lines lately; flooding: 0
    int elder;   // held texts of its source before it
    unsigned long long distance;
    unsigned long long order;
    bool operator<(const HeldKey& other) const
    {
        if (kind != other.kind) {
            return kind < other.kind;
        }
        if (lines != other.lines) {
            return lines < other.lines;
        }
        if (elder != other.elder) {
            return elder < other.elder;
        }
        return distance != other.distance ? distance < other.distance : order < other.order;
    }
};

HeldKey keyOf(LogRun& site, const LogRunText& text, long long now)
{
    const long lines = linesOf(text.source, now);
    const int kind = lines < kLogRunLightLines ? 0 : 1;
    int elder = 0;
    for (const LogRunText& held : site.held) {
        if (held.open && held.source == text.source && held.heldOrder < text.heldOrder) {
            ++elder;
        }
    }
    return HeldKey{kind, kind == 0 ? lines : 0, elder, placeOf(text.source) - site.sweep[kind] - 1, text.heldOrder};
}

// The held text first in line, of the given kind or (-1) of any; nullptr when none.
LogRunText* nextHeld(LogRun& site, long long now, int kind = -1)
{
    LogRunText* next = nullptr;
    HeldKey nextKey{};
    for (LogRunText& held : site.held) {
        if (!held.open) {
            continue;
        }
        const HeldKey key = keyOf(site, held, now);
        if ((kind < 0 || key.kind == kind) && (next == nullptr || key < nextKey)) {
            next = &held;
            nextKey = key;
        }
    }
    return next;
}

// The held text the site's next first line goes to.
LogRunText* grantedHeld(LogRun& site, long long now)
{
    LogRunText* flooding = nextHeld(site, now, 1);
    return flooding != nullptr ? flooding : nextHeld(site, now, 0);
}

// The first lines the site may write now, one more each kLogRunRefillMs.
void refill(LogRun& site, long long now)
{
    if (site.firstLines >= kLogRunTexts) {
        site.refilledMs = now;
        return;
    }
    const long long gained = (now - site.refilledMs) / kLogRunRefillMs;
    if (gained > 0) {
        site.firstLines = static_cast<int>(std::min<long long>(kLogRunTexts, site.firstLines + gained));
        site.refilledMs = site.firstLines >= kLogRunTexts ? now : site.refilledMs + gained * kLogRunRefillMs;
    }
}

// A place for a new run: a free one, or the one of the text quiet longest, whose run ends for it.
LogRunText& placeForRun(LogRun& site)
{
    LogRunText* slot = nullptr;
    for (LogRunText& text : site.texts) {
        if (slot == nullptr || (slot->open && (!text.open || text.order < slot->order))) {
            slot = &text;
        }
    }
    if (slot->open) {
        endText(site, *slot);
    }
    return *slot;
}

// Writes a first line: a new text's or a held one's, whose lines since are its run's repeats. spend:
// one of the site's first lines pays for it (a light held text settled does not).
void openRun(LogRun& site, const LogRunText& text, bool spend)
{
    LogRunText& slot = placeForRun(site);
    if (spend) {
        --site.firstLines;
    }
    slot = text;
    slot.open = true;
    writeFormatted(slot.level, site.prettyFunction, site.sourcePath, slot.line, "", "%s", slot.first);
}

// Writes a held text's first line; its kind's turn passes on to the next source on the sweep.
void writeHeld(LogRun& site, LogRunText& held, bool spend, long long now)
{
    const LogRunText text = held;
    held.open = false;
    site.sweep[kindOf(site, text.source, now)] = placeOf(text.source);
    openRun(site, text, spend);
}

void noteHeldGone(LogRun& site)
{
    for (const LogRunText& held : site.held) {
        if (held.open) {
            return;
        }
    }
    site.heldSinceMs = -1;
}

// Holds a new text that has no first line now: in a free place, or in the place of the held text last
// in line (whose lines are counted then) when the new one stands before it; false otherwise. So a
// newer text of a source never replaces an older one of it.
bool hold(LogRun& site, const LogRunText& text, long long now)
{
    LogRunText* at = nullptr;
    for (LogRunText& held : site.held) {
        if (!held.open) {
            at = &held;
            break;
        }
    }
    if (at == nullptr) {
        HeldKey lastKey{};
        for (LogRunText& held : site.held) {
            const HeldKey key = keyOf(site, held, now);
            if (at == nullptr || lastKey < key) {
                at = &held;
                lastKey = key;
            }
        }
        if (!(keyOf(site, text, now) < lastKey)) {
            return false;
        }
        hide(site, 1 + at->repeats, now, text.order);
    }
    if (site.heldSinceMs < 0) {
        site.heldSinceMs = now;
    }
    *at = text;
    at->open = true;
    return true;
}

// Settles every held text kLogRunRefillMs after the first of them came: a light source's is written,
// a flooding source's takes a first line the site has, or is counted, and the count is written then
// (not 10 s after a count line that came just before: after a flood, every line within about 10 s).
void settleHeld(LogRun& site, long long now)
{
    refill(site, now);
    bool counted = false;
    for (LogRunText* held = nextHeld(site, now); held != nullptr; held = nextHeld(site, now)) {
        const bool light = kindOf(site, held->source, now) == 0;
        if (light || site.firstLines > 0) {
            writeHeld(site, *held, !light, now);
        } else {
            hide(site, 1 + held->repeats, now, held->order);
            held->open = false;
            counted = true;
        }
    }
    site.heldSinceMs = -1;
    if (counted) {
        writeHidden(site, now);
    }
}

// What of a site is due next from the thread: the earliest end of a text's quiet, of the count's, the
// first line the next held text waits for, or the settling of the held texts; ms -1 when nothing is
// open. order: the place of that run's last line.
enum class eDUE { Count, Hidden, Grant, Settle };
struct Due {
    long long ms = -1;
    unsigned long long order = 0;
    eDUE what = eDUE::Count;
    LogRunText* text = nullptr;  // a run's count
};

Due dueOf(LogRun& site, long long now)
{
    Due due;
    const auto consider = [&due](long long ms, unsigned long long order, eDUE what, LogRunText* text) {
        if (due.ms < 0 || ms < due.ms || (ms == due.ms && order < due.order)) {
            due = Due{ms, order, what, text};
        }
    };
    for (LogRunText& text : site.texts) {
        if (text.open) {
            consider(text.lastMs + kLogRunQuietMs, text.order, eDUE::Count, &text);
        }
    }
    if (const LogRunText* held = nextHeld(site, now)) {
        consider(site.firstLines > 0 ? 0 : site.refilledMs + kLogRunRefillMs, held->heldOrder, eDUE::Grant, nullptr);
        consider(site.heldSinceMs + kLogRunRefillMs, held->heldOrder, eDUE::Settle, nullptr);
    }
    if (site.hidden > 0) {
        long long end = std::min(site.hiddenLastMs + kLogRunQuietMs, site.hiddenSinceMs + kLogRunRefillMs);
        if (site.hiddenCounted) {
            end = std::max(end, site.hiddenLineMs + kLogRunRefillMs);
        }
        consider(end, site.hiddenOrder, eDUE::Hidden, nullptr);
    }
    return due;
}

// Writes the site's line that is due.
void endRun(LogRun& site, const Due& due, long long now)
{
    switch (due.what) {
    case eDUE::Count:
        endText(site, *due.text);
        break;
    case eDUE::Hidden:
        writeHidden(site, now);
        break;
    case eDUE::Grant:
        refill(site, now);
        if (site.firstLines > 0) {
            writeHeld(site, *grantedHeld(site, now), true, now);
            noteHeldGone(site);
        } else {
            settleHeld(site, now);  // never: the refill was due
        }
        break;
    case eDUE::Settle:
        settleHeld(site, now);
        break;
    }
}

// Writes the site's lines due by now.
void endDue(LogRun& site, long long now)
{
    for (Due due = dueOf(site, now); due.ms >= 0 && due.ms <= now; due = dueOf(site, now)) {
        endRun(site, due, now);
    }
}

void unlist(Runs& all, LogRun& site)
{
    for (LogRun** at = &all.listed; *at != nullptr; at = &(*at)->next) {
        if (*at == &site) {
            *at = site.next;
            break;
        }
    }
    site.next = nullptr;
    site.listed = false;
}

// Writes the one line due first of all sites, so the lines come in the order the runs ended; false
// when none is due, next then the earliest due (-1 none).
bool endFirstDue(Runs& all, long long now, long long& next)
{
    next = -1;
    LogRun* dueSite = nullptr;
    Due first;
    for (LogRun* site = all.listed; site != nullptr;) {
        const Due due = dueOf(*site, now);
        LogRun* const following = site->next;
        if (due.ms < 0) {
            unlist(all, *site);  // its runs ended at its own lines
        } else if (due.ms <= now) {
            if (dueSite == nullptr || due.order < first.order) {
                dueSite = site;
                first = due;
            }
        } else if (next < 0 || due.ms < next) {
            next = due.ms;
        }
        site = following;
    }
    if (dueSite == nullptr) {
        return false;
    }
    endRun(*dueSite, first, now);
    if (dueOf(*dueSite, now).ms < 0) {
        unlist(all, *dueSite);
    }
    return true;
}

// Every run ended, every held text written, every count written; the sites start afresh.
void endAll(Runs& all)
{
    const long long now = runsMs();
    for (LogRun* site = all.known; site != nullptr; site = site->nextKnown) {
        for (LogRunText& text : site->texts) {
            if (text.open) {
                endText(*site, text);
            }
        }
        site->firstLines = kLogRunTexts;
        for (LogRunText* held = nextHeld(*site, now); held != nullptr; held = nextHeld(*site, now)) {
            writeHeld(*site, *held, true, now);
        }
        site->heldSinceMs = -1;
        for (LogRunText& text : site->texts) {
            if (text.open) {
                endText(*site, text);
            }
        }
        if (site->hidden > 0) {
            writeHidden(*site, now);
        }
        site->hiddenCounted = false;
        site->firstLines = kLogRunTexts;
        site->refilledMs = now;
    }
    while (all.listed != nullptr) {
        unlist(all, *all.listed);
    }
    sourceLines() = SourceLines{};
}

// The counts at a stop signal: each run's count written, the run going on (its repeats from none); the
// held texts settled as at their time (a light source's written, a flooding one's counted unless the
// site has a first line for it) and the other texts' count written. The sites keep their first lines
// and their sources, so what the stop's last second still logs is held and counted as ever.
void countAll(Runs& all)
{
    const long long now = runsMs();
    for (LogRun* site = all.known; site != nullptr; site = site->nextKnown) {
        for (LogRunText& text : site->texts) {
            if (text.open && text.repeats > 0) {
                char tail[48];
                snprintf(tail, sizeof(tail), " (%ld more times)", text.repeats);
                writeFormatted(text.level, site->prettyFunction, site->sourcePath, text.line, tail, "%s", text.first);
                text.repeats = 0;
            }
        }
        if (site->heldSinceMs >= 0) {
            settleHeld(*site, now);
        }
        if (site->hidden > 0) {
            writeHidden(*site, now);
        }
    }
}

// Until `ms` of the steady clock pass (-1 for ever) or the thread is woken.
void awaitWake(Runs& all, long long ms)
{
    if (ms < 0) {
        while (sem_wait(&all.wake) != 0 && errno == EINTR) {
        }
    } else {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += static_cast<time_t>(ms / 1000);
        until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        while (sem_clockwait(&all.wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
        }
    }
    // One look at the sites serves every wake so far.
    while (sem_trywait(&all.wake) == 0) {
    }
}

void summarise()
{
    pthread_setname_np(pthread_self(), "log-runs");
    Runs& all = runs();
    std::unique_lock<std::mutex> lock(all.lock);
    for (;;) {
        const unsigned asked = g_stopsAsked.load();
        if (asked != g_stopsDone.load()) {
            endAll(all);
            if (g_exitStatus.load() >= 0) {
                _exit(g_exitStatus.load());  // the lock held: no run line after the counts
            }
            g_runsEnded = true;
            g_stopsDone.store(asked);
            continue;
        }
        const unsigned counts = g_countsAsked.load();
        if (counts != g_countsDone.load()) {
            if (!g_runsEnded) {
                countAll(all);
            }
            g_countsDone.store(counts);
            continue;
        }
        const long long now = runsMs();
        long long next = -1;
        if (endFirstDue(all, now, next)) {
            continue;  // one line at a time: the next due may be another site's
        }
        lock.unlock();
        awaitWake(all, next < 0 ? -1 : next - now);
        lock.lock();
    }
}

// Called with the runs' lock held. The thread takes no signal: the program's own threads do.
bool startSummarising(Runs& all)
{
    sigset_t every;
    sigset_t before;
    sigfillset(&every);
    pthread_sigmask(SIG_SETMASK, &every, &before);
    bool started = true;
    try {
        std::thread(summarise).detach();
    } catch (const std::system_error&) {
        // Without it a site's runs end at its next line after their quiet.
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started) {
        g_summarisingRuns.store(&all);
        // A normal exit writes what is still counted; _exit paths call endLogRunsAtStop themselves.
        std::atexit(endLogRunsAtStop);
    }
    return started;
}

void wakeSummarising(Runs& all)
{
    sem_post(&all.wake);
}

}  // namespace

LogRunSource::LogRunSource(const char* name) : m_previous(t_source)
{
    t_source = name == nullptr || *name == '\0' ? 0 : textHash(name) | 1;
}

LogRunSource::~LogRunSource()
{
    t_source = m_previous;
}

void setLogRunClock(const LogRunClock* clock)
{
    Runs& all = runs();
    const InLogger inLogger;
    const std::lock_guard<std::mutex> lock(all.lock);
    g_runClock.store(clock, std::memory_order_release);
    wakeSummarising(all);
}

void writeDueLogRuns()
{
    Runs& all = runs();
    const InLogger inLogger;
    const std::lock_guard<std::mutex> lock(all.lock);
    long long next = -1;
    while (endFirstDue(all, runsMs(), next)) {
    }
}

void startLogRuns()
{
    Runs& all = runs();
    const InLogger inLogger;
    const std::lock_guard<std::mutex> lock(all.lock);
    if (!all.summarising) {
        all.summarising = startSummarising(all);
    }
}

void endLogRuns()
{
    Runs& all = runs();
    const InLogger inLogger;
    const std::lock_guard<std::mutex> lock(all.lock);
    endAll(all);
}

namespace {

// Async-signal-safe: asks the runs' thread for a stop's lines and waits for them at most kLogRunStopWaitMs.
void askAtStop(std::atomic<unsigned>& asking, const std::atomic<unsigned>& done)
{
    Runs* const all = g_summarisingRuns.load();
    if (all == nullptr || t_inLogger != 0) {
        // No run line yet, or no thread to end them; or a handler the logger's care does not keep out
        // interrupted this thread in the logger, whose lock the thread would wait for in vain.
        return;
    }
    const unsigned asked = asking.fetch_add(1) + 1;
    sem_post(&all->wake);
    // Yielding, not sleeping: the caller ends the process the moment the thread is done, since from
    // the end of the runs on the other threads' run lines are each written.
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const long long waitNs = g_stopWaitMs.load() * 1000000LL;
    while (static_cast<int>(done.load() - asked) < 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec) >= waitNs) {
            break;
        }
        sched_yield();
    }
}

}  // namespace

void setLogRunStopWaitMs(int ms)
{
    g_stopWaitMs.store(ms);
}

void countLogRunsAtStop()
{
    askAtStop(g_countsAsked, g_countsDone);
}

void endLogRunsAtStop()
{
    askAtStop(g_stopsAsked, g_stopsDone);
}

void endLogRunsAndExit(int status)
{
    g_exitStatus.store(status);
    askAtStop(g_stopsAsked, g_stopsDone);
    _exit(status);
}

void runStopHandlersOutsideTheLogger()
{
    for (int i = 0; i < kStopSignalCount; ++i) {
        struct sigaction own {};
        sigaction(kStopSignals[i], nullptr, &own);
        if ((own.sa_flags & SA_SIGINFO) == 0 && (own.sa_handler == SIG_DFL || own.sa_handler == SIG_IGN)) {
            continue;  // nothing of the program's runs at that signal
        }
        if ((own.sa_flags & SA_SIGINFO) != 0 && own.sa_sigaction == onStopSignal) {
            continue;  // taken over already
        }
        g_stopHandlers[i] = own;
        struct sigaction mine = own;
        mine.sa_flags |= SA_SIGINFO;
        mine.sa_sigaction = onStopSignal;
        sigaction(kStopSignals[i], &mine, nullptr);
    }
}

void logRun(LogRun& run, int level, const char* prettyFunction, const char* sourcePath, int line, const char* format,
            ...)
{
    va_list args;
    va_start(args, format);
    logRunV(&run, level, prettyFunction, sourcePath, line, format, args);
    va_end(args);
}

void logRunV(LogRun* site, int level, const char* prettyFunction, const char* sourcePath, int line, const char* format,
             va_list args)
{
    if (level < kError || level > kDebug) {
        return;
    }
    if (site == nullptr) {
        writeLine(level, prettyFunction, sourcePath, line, format, args);
        return;
    }
    bool timestamp = false;
    if (targetFor(level, timestamp) < 0) {
        return;
    }
    LogRun& run = *site;
    char callerFormat[kFormatSize];
    cutFormat(format, callerFormat);
    LogRunText text;
    vsnprintf(text.first, sizeof(text.first), callerFormat, args);
    const unsigned long long hash = textHash(text.first) ^ (static_cast<unsigned long long>(line) << 3 | level);

    Runs& all = runs();
    const InLogger inLogger;
    const std::lock_guard<std::mutex> lock(all.lock);
    if (g_runsEnded) {
        writeFormatted(level, prettyFunction, sourcePath, line, "", "%s", text.first);
        return;
    }
    const long long now = runsMs();
    if (run.prettyFunction == nullptr) {
        run.prettyFunction = prettyFunction;
        run.sourcePath = sourcePath;
        run.line = line;
        run.level = level;
        run.refilledMs = now;
        run.nextKnown = all.known;
        all.known = &run;
    }
    // Without the thread, or before it came to them, the lines due by now are written here: a held
    // text takes the first line the site gained before a newcomer does.
    endDue(run, now);
    refill(run, now);
    countLine(t_source, now);
    const unsigned long long order = ++all.lines;
    // A repeat only puts its run's end later: the thread is woken for a new run, held text or count.
    bool sooner = false;
    LogRunText* same = nullptr;
    for (LogRunText& open : run.texts) {
        if (open.open && open.hash == hash) {
            same = &open;
        }
    }
    for (LogRunText& held : run.held) {
        if (held.open && held.hash == hash) {
            same = &held;
        }
    }
    if (same != nullptr) {
        ++same->repeats;
        same->lastMs = now;
        same->order = order;
    } else {
        text.hash = hash;
        text.source = t_source;
        text.line = line;
        text.level = level;
        text.lastMs = now;
        text.order = order;
        text.heldOrder = order;
        text.repeats = 0;
        if (run.firstLines > 0) {
            openRun(run, text, true);
        } else if (!hold(run, text, now)) {
            hide(run, 1, now, order);
        }
        sooner = true;
    }
    if (!run.listed) {
        run.listed = true;
        run.next = all.listed;
        all.listed = &run;
        if (!all.summarising) {
            all.summarising = startSummarising(all);
        }
    }
    if (sooner) {
        wakeSummarising(all);
    }
}

#define AM_LOG_WRITER(name, level)                                                                  \
    void name(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) \
    {                                                                                               \
        va_list args;                                                                               \
        va_start(args, format);                                                                     \
        writeLine(level, prettyFunction, sourcePath, line, format, args);                           \
        va_end(args);                                                                               \
    }

AM_LOG_WRITER(logError, kError)
AM_LOG_WRITER(logWarn, kWarn)
AM_LOG_WRITER(logNotice, kNotice)
AM_LOG_WRITER(logInfo, kInfo)
AM_LOG_WRITER(logDebug, kDebug)

bool setLogLevel(const char* value)
{
    return value != nullptr && setenv("AM_CAMERA_LOG_LEVEL", value, 0) == 0;
}

bool setLogTarget(const char* value)
{
    return value != nullptr && setenv("AM_CAMERA_LOG_TARGET", value, 0) == 0;
}
