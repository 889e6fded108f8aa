// Settings files as text: read line by line, parsed as JSON, written whole so a power cut never leaves half a file.
#include "settingsFileText.h"

#include "am_file.h"
#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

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

}  // namespace

std::string readText(const std::string& path, bool* opened)
{
    std::string text;
    // A last line without its line feed is kept too: valid settings on it count.
    const bool read = am::readRegularFileJoined(am::devicePath(path), &text);
    if (opened != nullptr) {
        *opened = read;
    }
    return text;
}

bool readWhole(const std::string& path, std::string* text)
{
    return am::readRegularFile(am::devicePath(path), text);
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
    // A temporary left by a power cut is replaced; another process's write of the same file is
    // waited for, a while.
    int error = 0;
    switch (am::writeWhole(am::devicePath(path), text, kFileMode, &error, stopsAtSteps() ? &stepDone : nullptr)) {
    case am::eWHOLE_WRITE::DONE:
        return WRITE_DONE;
    case am::eWHOLE_WRITE::NOT_OPENED:
        return WRITE_NOT_OPENED;
    case am::eWHOLE_WRITE::FAILED:
        break;
    }
    // A folder or mount left at the name fails every save alike: one line and its count.
    LOG_ERROR_RUN("Failed write %s: %s", path.c_str(), std::strerror(error));
    return WRITE_FAILED;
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
