// Fuzz target: command-line words of camlink (name and numbers) and camquery's interpretation of output words.
#include "camlink_commands.h"
#include "camquery_words.h"

#include <cstdint>
#include <string>
#include <vector>

// Input: words separated by blanks; the first byte also chooses camquery's count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back(word);

    std::vector<const char*> argv = {"camlink"};
    for (const auto& w : words) {
        argv.push_back(w.c_str());
    }
    camlinktool::stCOMMAND_t command{};
    camlinktool::readCamlinkCommandLine(static_cast<int>(argv.size()), argv.data(), command);

    std::string line;
    camquery::interpretWords(size > 0 ? data[0] % 6 : 2, words, line);
    const std::string collected = camquery::collectOutput(text);
    camquery::secondStageArgv(size > 0 ? data[0] : 2, collected);
    return 0;
}
