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

#define AM_LOG_PRINTF(f, a) __attribute__((format(printf, f, a)))

// A line's most bytes; the rest is cut. A long text logged as "%.*s" with this is cut before it is
// formatted, which for tens of KiB costs far less than formatting it whole and cutting after.
inline constexpr int kLogLineBytes = 2048;

void logError(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);
void logWarn(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);
void logNotice(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);
void logInfo(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);
void logDebug(const char* prettyFunction, const char* sourcePath, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);

// One call site's run of lines, for a line that outside input can repeat without end (invalid
// requests, resets): the first line of each text is written as ever, up to kLogRunTexts texts; the
// site's other lines are counted, and once it has logged nothing for kLogRunQuietMs one line
// "FIRST-MESSAGE (N more times)" ends the run. A static object of the call site (the _RUN macros);
// the logger's own, guarded by it.
inline constexpr int kLogRunQuietMs = 1000;
inline constexpr int kLogRunTexts = 8;
struct LogRun {
    const char* prettyFunction = nullptr;
    const char* sourcePath = nullptr;
    int line = 0;
    int level = 0;
    bool open = false;
    long long lastMs = 0;  // the site's last line, steady clock
    unsigned long long order = 0;  // and its place among the lines of every run
    long repeats = 0;      // lines of the run not written
    int texts = 0;
    unsigned long long hashes[kLogRunTexts] = {};
    char first[kLogLineBytes] = {};
    LogRun* next = nullptr;  // the runs open
};
// Starts the thread that ends the runs after their quiet, otherwise started by the first line of a run:
// a program with run lines calls it at its start, so that its threads stay the same from then on.
void startLogRuns();
void logRun(LogRun& run, int level, const char* prettyFunction, const char* sourcePath, int line, const char* format,
            ...) AM_LOG_PRINTF(6, 7);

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
