// Settings files as text: read line by line, parsed as JSON, written whole so a power cut never leaves half a file.
#include "settingsFileText.h"

#include "am_file.h"
#include "am_log.h"
#include "am_path.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings_file {

namespace {

constexpr mode_t kFileMode = 0644;

// Writers of one process share the temporary names; one write at a time (other processes' wait on
// the temporary's lock).
std::mutex g_writeMutex;

// Test seam: with AM_SETTINGS_WRITE_STOPS set the writing process stops itself (SIGSTOP) after each
// step of a write, the text written in two halves, so that a test finds the files a power cut
// there would leave.
bool stopsAtSteps()
{
    static const bool stops = std::getenv("AM_SETTINGS_WRITE_STOPS") != nullptr;
    return stops;
}

void stepDone()
{
    if (stopsAtSteps()) {
        ::raise(SIGSTOP);
    }
}

bool writeBytes(int fd, const char* data, std::size_t left)
{
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeAll(int fd, const std::string& text)
{
    if (!stopsAtSteps()) {
        return writeBytes(fd, text.data(), text.size());
    }
    const std::size_t half = text.size() / 2;
    if (!writeBytes(fd, text.data(), half)) {
        return false;
    }
    stepDone();
    const bool written = writeBytes(fd, text.data() + half, text.size() - half);
    stepDone();
    return written;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string readText(const std::string& path, bool* opened)
{
    std::ifstream stream(am::devicePath(path));
    if (opened != nullptr) {
        *opened = stream.is_open();
    }
    std::string text;
    std::string line;
    // getline also hands over a last line without its line feed: valid settings on it are kept.
    while (std::getline(stream, line)) {
        text += line;
    }
    return text;
}

bool readWhole(const std::string& path, std::string* text)
{
    std::ifstream stream(am::devicePath(path), std::ios::binary);
    if (!stream) {
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

am::json::Json parseText(const std::string& text, std::string* error, bool* parsed)
{
    std::string message;
    am::json::Json value = am::json::parse(text, &message);
    const bool ok = !value.is_discarded();
    if (parsed != nullptr) {
        *parsed = ok;
    }
    if (!ok) {
        if (error != nullptr) {
            *error = message;
        }
        return am::json::Json();
    }
    return value;
}

eWRITE_RESULT writeWhole(const std::string& path, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_writeMutex);
    const std::string target = am::devicePath(path);
    std::string temporary;
    // A temporary left by a power cut is taken over; another process's write of the same file is
    // waited for, a while. The rename comes before the close, under the temporary's lock.
    const int fd = am::openTemporary(target, kFileMode, temporary);
    if (fd < 0) {
        return WRITE_NOT_OPENED;
    }
    stepDone();
    const bool written = writeAll(fd, text) && ::fchmod(fd, kFileMode) == 0 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    stepDone();
    if (!written) {
        LOG_ERROR("Failed write %s: %s", path.c_str(), std::strerror(savedErrno));
        ::unlink(temporary.c_str());
        ::close(fd);
        return WRITE_FAILED;
    }
    stepDone();
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        LOG_ERROR("Failed write %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        ::close(fd);
        return WRITE_FAILED;
    }
    ::close(fd);
    stepDone();
    // The rename itself reaches the disk only with its folder.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    stepDone();
    return WRITE_DONE;
}

am::json::Json readProfileDestination(const std::string& path, bool* opened)
{
    const std::string text = readText(path, opened);
    if (!*opened) {
        return nullptr;
    }
    std::string error;
    bool parsed = false;
    const am::json::Json profile = parseText(text, &error, &parsed);
    if (!parsed) {
        LOG_ERROR("error profile.json:%s", error.c_str());
    }
    return am::json::member(profile, "destination");
}

}  // namespace settings_file
