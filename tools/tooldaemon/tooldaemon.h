// Background tools: detaching from the caller, a pid file to stop them by, and their system-log lines.
#pragma once

#include <string>

namespace tooldaemon {

// The tool's system-log identity as openlog takes it (ident kept, not copied): every later line of
// the process, bg_daemon's own included, goes out under it. Until it is set: the program's name,
// LOG_PID, LOG_USER (what syslog uses without openlog).
void openToolLog(const char* ident, int options, int facility);

// Forks; the parent ends at once with status 0 (a fork that fails logs "bg_daemon[236] waitpid
// error" first). The child leaves its terminal (setsid; a failure logs "bg_daemon[243] setsid
// error" and ends it with 1), changes to "/", closes standard input, output and error and, when
// pidName is not empty, writes its id to "/run/<pidName>.pid" (removed at normal exit).
void bg_daemon(const std::string& pidName);

// One line to the system log under the tool's identity; where "/dev/log" is missing (the sandbox),
// appended to "/run/syslog.log" instead as the log hears it: "<PRI><ident>[<pid>]: <line>", PRI
// the facility and the priority.
void toolSyslog(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tooldaemon
