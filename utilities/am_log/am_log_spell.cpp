// Log spells: a lasting condition's repeated lines written once and counted when it ends.
#include "am_log_spell.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The spell of the thread's innermost scope; nullptr: none.
thread_local ClLogSpell* t_spell = nullptr;

void writePlain(int level, const char* prettyFunction, const char* sourcePath, int line, const char* format, ...)
    AM_LOG_PRINTF(5, 6);
void writePlain(int level, const char* prettyFunction, const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logRunV(nullptr, level, prettyFunction, sourcePath, line, format, args);
    va_end(args);
}

}  // namespace

ClLogSpell::~ClLogSpell()
{
    end();
}

void ClLogSpell::end()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const stTEXT_t& text : m_texts) {
        if (text.repeats > 0) {
            writePlain(text.level, text.prettyFunction, text.sourcePath, text.line, "%s (%ld more times)",
                       text.text.c_str(), text.repeats);
        }
    }
    m_texts.clear();
}

ClLogSpell::Scope::Scope(ClLogSpell& spell) : m_previous(t_spell)
{
    t_spell = &spell;
}

ClLogSpell::Scope::~Scope()
{
    t_spell = m_previous;
}

bool ClLogSpell::take(int level, const char* prettyFunction, const char* sourcePath, int line, const std::string& text)
{
    return t_spell != nullptr && t_spell->takeText(level, prettyFunction, sourcePath, line, text);
}

bool ClLogSpell::takeText(int level, const char* prettyFunction, const char* sourcePath, int line,
                          const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (stTEXT_t& known : m_texts) {
        // A site is its file and line; the same text at another site, or level, is a text of its own.
        if (known.line == line && known.level == level && known.text == text &&
            std::strcmp(known.sourcePath, sourcePath) == 0) {
            ++known.repeats;
            return true;
        }
    }
    if (m_texts.size() >= static_cast<size_t>(kLogSpellTexts)) {
        return false;
    }
    m_texts.push_back({level, prettyFunction, sourcePath, line, text, 0});
    writePlain(level, prettyFunction, sourcePath, line, "%s", text.c_str());
    return true;
}

void logSpell(LogRun* run, int level, const char* prettyFunction, const char* sourcePath, int line, const char* format,
              ...)
{
    va_list args;
    va_start(args, format);
    char text[kLogLineBytes];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(text, sizeof(text), format, copy);
    va_end(copy);
    // As a plain line: one newline at the end of the format is not part of the text.
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') {
        text[length - 1] = '\0';
    }
    if (!ClLogSpell::take(level, prettyFunction, sourcePath != nullptr ? sourcePath : "", line, text)) {
        logRunV(run, level, prettyFunction, sourcePath, line, format, args);
    }
    va_end(args);
}
