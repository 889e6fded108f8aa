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

// Defaults for the environment, never overwriting a value already set.
bool setLogLevel(const char* value);
bool setLogTarget(const char* value);

// Call-site forms: the compiler's signature, the source path and the line.
#define LOG_ERROR(...) logError(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_WARN(...) logWarn(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_NOTICE(...) logNotice(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_INFO(...) logInfo(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_DEBUG(...) logDebug(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
