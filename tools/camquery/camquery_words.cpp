// Texts of camquery: the bounded argument and output texts, and the interpretation of camlink's output words.
#include "camquery_words.h"

namespace camquery {

void appendBounded(std::string& bounded, const std::string& text)
{
    // The test also keeps the subtraction from wrapping below zero.
    if (bounded.size() < kTextMax) {
        bounded.append(text, 0, kTextMax - bounded.size());
    }
}

std::string collectOutput(const std::string& output)
{
    std::string collected;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A line of 300 characters has its end too far away, so it is taken as a piece of 255 and
        // one of 45.
        const bool lineEnd = end != std::string::npos && end - start < kTextMax;
        if (!lineEnd) {
            end = std::min(output.size(), start + kTextMax);
        }
        appendBounded(collected, output.substr(start, end - start) + " ");
        // Only a line end that was found is stepped over; after a full piece reading goes on at
        // the very next character.
        start = lineEnd ? end + 1 : end;
    }
    return collected;
}

std::vector<std::string> secondStageArgv(int count, const std::string& collected)
{
    std::string line;
    // The fixed words count against the limit too: with count 2 they take 19 characters, which
    // leaves 236 for the collected text.
    appendBounded(line, "camquery -i 1 -r " + std::to_string(count) + " " + collected);
    std::vector<std::string> argv;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty()) {
                argv.push_back(word);
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        argv.push_back(word);
    }
    return argv;
}

bool interpretWords(int count, const std::vector<std::string>& words, std::string& line)
{
    if (count < 1 || count > 4) {
        return false;
    }
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "Receive" || words[i + 1] != "response.") {
            continue;
        }
        // Each result line is four words, "Return 1 = 0x...", so with count 2 the last value is
        // word i + 9. Too few words after the first pair end the search; a later pair is not
        // tried.
        if (i + 5 + 4 * static_cast<size_t>(count - 1) >= words.size()) {
            return false;
        }
        line.clear();
        for (int v = 0; v < count; ++v) {
            if (v > 0) {
                line += ',';
            }
            line += words[i + 5 + 4 * static_cast<size_t>(v)];
        }
        return true;
    }
    return false;
}

}  // namespace camquery
