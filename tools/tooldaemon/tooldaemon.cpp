#include "tooldaemon.h"

#include "am_path.h"
#include "am_regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tooldaemon {

namespace {

std::string g_pidPath;

// The identity of the lines; one line at a time, whichever thread logs.
std::mutex g_logLock;
const char* g_ident = nullptr;
int g_options = LOG_PID;
int g_facility = LOG_USER;

void removePidFile()
{
    if (!g_pidPath.empty()) {
        ::unlink(g_pidPath.c_str());
    }
}

}  // namespace

void openToolLog(const char* ident, int options, int facility)
{
    const std::lock_guard<std::mutex> lock(g_logLock);
    g_ident = ident;
    g_options = options;
    g_facility = facility;
}

void bg_daemon(const std::string& pidName)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // Only a fork that failed writes the error line: a parent that started its daemon has none to tell.
    if (pid < 0) {
        toolSyslog(LOG_ERR, "%s[%d] waitpid error\n", "bg_daemon", 236);
        std::_Exit(0);
    }
    if (pid > 0) {
        std::_Exit(0);
    }
    if (::setsid() < 0) {
        toolSyslog(LOG_ERR, "%s[%d] setsid error\n", "bg_daemon", 243);
        std::_Exit(1);
    }
    (void)!::chdir("/");
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) {
        if (null >= 0) {
            ::dup2(null, fd);
        } else {
            ::close(fd);
        }
    }
    if (null > 2) {
        ::close(null);
    }
    if (!pidName.empty()) {
        g_pidPath = am::devicePath("/run/" + pidName + ".pid");
        // Made anew: what stood at the name (a FIFO, a link) is unlinked, never waited on or written through.
        if (am::writeNewFile(g_pidPath, std::to_string(::getpid()) + "\n", 0644)) {
            std::atexit(removePidFile);
        }
    }
}

void toolSyslog(int priority, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const std::lock_guard<std::mutex> lock(g_logLock);
    const char* ident = g_ident != nullptr ? g_ident : program_invocation_short_name;
    struct stat st {};
    if (::stat(am::devicePath("/dev/log").c_str(), &st) == 0) {
        openlog(ident, g_options, g_facility);
        syslog(priority, "%s", line);
        closelog();
        return;
    }
    const int fd = ::open(am::devicePath("/run/syslog.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    std::string text = "<" + std::to_string(g_facility | LOG_PRI(priority)) + ">" + ident + "[" +
                       std::to_string(::getpid()) + "]: " + line;
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

}  // namespace tooldaemon
