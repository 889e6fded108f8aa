// Logger: one line per call, configured once per process, written to stderr, the system log, a file or nowhere.
#include "am_log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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

// Builds the line for the target into `line` (kLineSize), the message last.
void buildLine(int target, int level, const Origin& o, int lineNumber, const char* format, va_list args,
               char* line)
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
    used = appendCut(kLineSize, used, vsnprintf(line + used, kLineSize - used, format, args));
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

// Configures the logger at the first call: the target a line of the level goes to, or -1 when it is not written.
int targetFor(int level, bool& timestamp)
{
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
               va_list args)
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
    buildLine(target, level, origin, lineNumber, callerFormat, args, line);

    char output[kOutputSize];
    if (target != kSyslog) {
        buildOutput(line, timestamp, output);
    }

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

void writeFormatted(int level, const char* prettyFunction, const char* sourcePath, int lineNumber,
                    const char* format, ...) AM_LOG_PRINTF(5, 6);
void writeFormatted(int level, const char* prettyFunction, const char* sourcePath, int lineNumber,
                    const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(level, prettyFunction, sourcePath, lineNumber, format, args);
    va_end(args);
}

// The runs open and the thread that ends each after its quiet. Never freed: the thread outlives main.
struct Runs {
    std::mutex lock;
    std::condition_variable wake;
    LogRun* open = nullptr;
    unsigned long long lines = 0;  // the run lines so far, which orders the runs' last lines
    bool summarising = false;
};

Runs& runs()
{
    static Runs* const all = new Runs;
    return *all;
}

long long steadyMs()
{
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

// The line that ends a run with lines not written.
struct Summary {
    const char* prettyFunction;
    const char* sourcePath;
    int line;
    int level;
    long repeats;
    char first[kLineSize];
};

// Called with the runs' lock held. True when the run had lines not written: `summary` holds its line.
bool endRun(Runs& all, LogRun& run, Summary& summary)
{
    for (LogRun** at = &all.open; *at != nullptr; at = &(*at)->next) {
        if (*at == &run) {
            *at = run.next;
            break;
        }
    }
    run.next = nullptr;
    run.open = false;
    if (run.repeats == 0) {
        return false;
    }
    summary.prettyFunction = run.prettyFunction;
    summary.sourcePath = run.sourcePath;
    summary.line = run.line;
    summary.level = run.level;
    summary.repeats = run.repeats;
    copyCut(summary.first, sizeof(summary.first), run.first);
    return true;
}

void writeSummary(const Summary& summary)
{
    writeFormatted(summary.level, summary.prettyFunction, summary.sourcePath, summary.line, "%s (%ld more times)",
                   summary.first, summary.repeats);
}

// Ends each run once its site has been quiet for kLogRunQuietMs.
void summarise()
{
    pthread_setname_np(pthread_self(), "log-runs");
    Runs& all = runs();
    std::unique_lock<std::mutex> lock(all.lock);
    for (;;) {
        const long long now = steadyMs();
        long long due = -1;
        LogRun* quiet = nullptr;
        // The run quiet longest first: the summaries come in the order the runs ended.
        for (LogRun* run = all.open; run != nullptr; run = run->next) {
            const long long end = run->lastMs + kLogRunQuietMs;
            if (end <= now) {
                quiet = quiet == nullptr || run->order < quiet->order ? run : quiet;
            } else if (due < 0 || end < due) {
                due = end;
            }
        }
        if (quiet != nullptr) {
            Summary summary;
            if (endRun(all, *quiet, summary)) {
                lock.unlock();
                writeSummary(summary);
                lock.lock();
            }
        } else if (due < 0) {
            all.wake.wait(lock);
        } else {
            all.wake.wait_for(lock, std::chrono::milliseconds(due - now));
        }
    }
}

// Called with the runs' lock held. The thread takes no signal: the program's own threads do.
bool startSummarising()
{
    sigset_t every;
    sigset_t before;
    sigfillset(&every);
    pthread_sigmask(SIG_SETMASK, &every, &before);
    bool started = true;
    try {
        std::thread(summarise).detach();
    } catch (const std::system_error&) {
        // Without it a run ends at its site's next line after the quiet.
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

}  // namespace

void startLogRuns()
{
    Runs& all = runs();
    const std::lock_guard<std::mutex> lock(all.lock);
    if (!all.summarising) {
        all.summarising = startSummarising();
    }
}

void logRun(LogRun& run, int level, const char* prettyFunction, const char* sourcePath, int line, const char* format,
            ...)
{
    if (level < kError || level > kDebug) {
        return;
    }
    bool timestamp = false;
    if (targetFor(level, timestamp) < 0) {
        return;
    }
    char callerFormat[kFormatSize];
    cutFormat(format, callerFormat);
    char message[kLineSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), callerFormat, args);
    va_end(args);
    const unsigned long long hash = textHash(message);

    Runs& all = runs();
    Summary summary;
    bool ended = false;
    bool write = false;
    {
        const std::lock_guard<std::mutex> lock(all.lock);
        const long long now = steadyMs();
        if (run.open && now - run.lastMs >= kLogRunQuietMs) {
            ended = endRun(all, run, summary);
        }
        if (!run.open) {
            run.open = true;
            run.prettyFunction = prettyFunction;
            run.sourcePath = sourcePath;
            run.line = line;
            run.level = level;
            run.repeats = 0;
            run.texts = 0;
            copyCut(run.first, sizeof(run.first), message);
            run.next = all.open;
            all.open = &run;
            if (!all.summarising) {
                all.summarising = startSummarising();
            }
            all.wake.notify_one();
        }
        run.lastMs = now;
        run.order = ++all.lines;
        bool seen = false;
        for (int i = 0; i < run.texts && !seen; ++i) {
            seen = run.hashes[i] == hash;
        }
        if (seen || run.texts == kLogRunTexts) {
            ++run.repeats;
        } else {
            run.hashes[run.texts++] = hash;
            write = true;
        }
    }
    if (ended) {
        writeSummary(summary);
    }
    if (write) {
        writeFormatted(level, prettyFunction, sourcePath, line, "%s", message);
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
