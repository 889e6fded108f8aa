// Background tools: detaching from the caller, a pid file to stop them by, and their system-log lines.
#pragma once

#include <string>

namespace tooldaemon {

// Forks; the parent ends at once with status 0. The child leaves its terminal (setsid; a failure logs
// "bg_daemon[line] setsid error" and ends it with 1), changes to "/", closes standard input, output and
// error and, when pidName is not empty, writes its id to "/run/<pidName>.pid" (removed at normal exit).
void bg_daemon(const std::string& pidName);

// One line to the system log as ident; where "/dev/log" is missing (the sandbox), appended to
// "/run/syslog.log" instead as "<ident>[<pid>]: <line>".
void toolSyslog(const char* ident, int priority, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace tooldaemon
