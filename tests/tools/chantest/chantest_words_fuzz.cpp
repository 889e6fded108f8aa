// Fuzz target: chantest's command-line words.
#include "chantest_words.h"

#include <cstdint>
#include <string>
#include <vector>

// Input: words separated by blanks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words = {"chantest"};
    size_t start = 0;
    // Two blanks in a row give an empty word, and the rest after the last blank is added even when
    // empty.
    for (size_t blank; (blank = text.find(' ', start)) != std::string::npos; start = blank + 1) {
        words.push_back(text.substr(start, blank - start));
    }
    words.push_back(text.substr(start));
    std::vector<const char*> argv;
    // Pointers are taken once words is complete, since a growing vector moves its strings.
    for (const auto& w : words) {
        argv.push_back(w.c_str());
    }
    const chantest::stOPTIONS_t options = chantest::parseWords(static_cast<int>(argv.size()), argv.data());
    // Options accepted as runnable must hold a path within kPathMax.
    if (chantest::runnable(options) && options.path.size() > chantest::kPathMax) {
        __builtin_trap();
    }
    return 0;
}
