// Settings files as text: read line by line, parsed as JSON, written whole so a power cut never leaves half a file.
#include "settingsFileText.h"

#include "am_file.h"
#include "am_log.h"
#include "am_log_spell.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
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

// The saves of a file that fail alike (a folder or a mount left at its name) are one spell: its line
// written once and counted until a save of that file is done again. A few files, each kept for the
// process's life; guarded by g_writeMutex.
ClLogSpell& failingSaves(const std::string& path)
{
    static auto* spells = new std::map<std::string, ClLogSpell>();
    return spells->try_emplace(path).first->second;
}

// With steps, the test seam stops the process after each step.
eWRITE_RESULT written(const std::string& path, const std::string& text, mode_t mode, int* error, bool steps)
{
    // A temporary left by a power cut is replaced; another process's write of the same file is
    // waited for, a while.
    switch (am::writeWhole(am::devicePath(path), text, mode, error, steps && stopsAtSteps() ? &stepDone : nullptr)) {
    case am::eWHOLE_WRITE::DONE:
        return WRITE_DONE;
    case am::eWHOLE_WRITE::NOT_OPENED:
        return WRITE_NOT_OPENED;
    case am::eWHOLE_WRITE::FAILED:
        break;
    }
    return WRITE_FAILED;
}

}  // namespace

std::string readText(const std::string& path, bool* opened)
{
    std::string text;
    // A last line without its line feed is kept too: valid settings on it count.
    const bool read = am::readSettingsFileJoined(am::devicePath(path), &text);
    if (opened != nullptr) {
        *opened = read;
    }
    return text;
}

bool readWhole(const std::string& path, std::string* text)
{
    return am::readSettingsFile(am::devicePath(path), text);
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
    int error = 0;
    const eWRITE_RESULT result = written(path, text, kFileMode, &error, true);
    ClLogSpell& failing = failingSaves(path);
    if (result == WRITE_FAILED) {
        ClLogSpell::Scope scope(failing);
        LOG_ERROR_SPELL("Failed write %s: %s", path.c_str(), std::strerror(error));
    } else if (result == WRITE_DONE) {
        failing.end();
    }
    return result;
}

bool copyFile(const std::string& from, const std::string& to, mode_t mode)
{
    std::string text;
    if (!readWhole(from, &text)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_writeMutex);
    return written(to, text, mode, nullptr, false) == WRITE_DONE;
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
