// Log spells: the lines a lasting condition (a camera that does not answer, or refuses) makes a periodic
// task repeat, written once for as long as the condition lasts and counted when it ends.
#pragma once

#include "am_log.h"

#include <mutex>
#include <string>
#include <vector>

// A condition its owner ends (the camera answered again, the task is over). The lines of the spell
// sites (LOG_*_SPELL, logSpell) a thread writes while a Scope of the spell lives on it are the spell's:
// each text (by site and level) is written the first time and then counted, and end() writes one line
// "TEXT (N more times)" for each text that came again. A spell holds kLogSpellTexts texts; a line of
// a further text is its site's line as outside a spell. Its lock guards the texts; any thread.
inline constexpr int kLogSpellTexts = 16;
class ClLogSpell {
public:
    ClLogSpell() = default;
    // Ends the spell.
    ~ClLogSpell();
    ClLogSpell(const ClLogSpell&) = delete;
    ClLogSpell& operator=(const ClLogSpell&) = delete;

    // The count lines of the texts that came again; the next line of any text is a first line again.
    void end();

    // While it lives, the spell sites' lines of this thread are the spell's (the one of the innermost scope).
    class Scope {
    public:
        explicit Scope(ClLogSpell& spell);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ClLogSpell* m_previous;
    };

    // The line of a spell site: true when the thread's spell took it (written as its first line, or
    // counted); false without a spell or without room in it.
    static bool take(int level, const char* prettyFunction, const char* sourcePath, int line, const std::string& text);

private:
    struct stTEXT_t {
        int level = 0;
        const char* prettyFunction = nullptr;
        const char* sourcePath = nullptr;
        int line = 0;
        std::string text;
        long repeats = 0;
    };
    bool takeText(int level, const char* prettyFunction, const char* sourcePath, int line, const std::string& text);

    std::mutex m_lock;
    std::vector<stTEXT_t> m_texts;
};

// A spell site's line (level 0 error, 1 warn, 3 info, 4 debug): the thread's spell takes it, else it is a
// line of the site's run (run nullptr: a plain line).
void logSpell(LogRun* run, int level, const char* prettyFunction, const char* sourcePath, int line, const char* format,
              ...) AM_LOG_PRINTF(6, 7);

#define AM_LOG_SPELL(level, ...)                                                            \
    do {                                                                                    \
        static LogRun amLogRun;                                                             \
        logSpell(&amLogRun, level, __PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__);   \
    } while (0)
#define LOG_ERROR_SPELL(...) AM_LOG_SPELL(0, __VA_ARGS__)
#define LOG_WARN_SPELL(...) AM_LOG_SPELL(1, __VA_ARGS__)
#define LOG_INFO_SPELL(...) AM_LOG_SPELL(3, __VA_ARGS__)
#define LOG_DEBUG_SPELL(...) AM_LOG_SPELL(4, __VA_ARGS__)
