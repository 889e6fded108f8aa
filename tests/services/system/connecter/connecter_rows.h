// One row of a connecter's table: a message its service sends the hub, what is set up before, and what
// must come out (result, camera-link commands, request bits, block words, screen messages, stand-in
// calls, log lines, mini events). The rows run through the in-process hub rig.
#pragma once

#include "hub_rig.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace connecter_rows {

using fetest::F;
using fetest::stFRAME_t;
using hubrig::Json;
using hubrig::LogCapture;

// A word of the block by its field.
#define W(field) offsetof(stAllSettingValue_t, field)

struct stROW_t {
    std::string name;
    int id = 0;
    std::string body;

    // Preset.
    int state = STATE_CAMERA;
    std::vector<std::pair<std::size_t, int32_t>> words;
    std::optional<int32_t> target;  // iTargetResolution
    std::vector<Json> rules;        // rtossim rules
    std::vector<std::string> failing;  // stand-in commands that fail
    std::vector<std::pair<std::string, std::string>> files;  // device path, content (mode 0755)
    std::map<std::string, int> miniStates;

    // Expected.
    int result = 0;
    std::vector<stFRAME_t> frames;  // every camera-link command, in order
    bool framesChecked = true;
    uint32_t bits0 = 0;
    uint32_t bits1 = 0;
    std::vector<std::pair<std::size_t, int32_t>> after;
    std::vector<std::pair<int, std::string>> screen;  // id and exact text (its length is checked too)
    std::vector<std::string> argv;                    // every stand-in call, in order
    std::vector<std::string> logLines;                // in this order, others between them
    std::vector<std::string> logStarts;               // a line starting so
    std::vector<std::string> noLogs;
    std::vector<std::pair<int, int>> events;          // every mini event offered

    stROW_t(std::string rowName, int messageId, std::string text)
        : name(std::move(rowName)), id(messageId), body(std::move(text))
    {
    }
    stROW_t& inState(int id_) { state = id_; return *this; }
    stROW_t& word(std::size_t offset, int32_t value) { words.emplace_back(offset, value); return *this; }
    stROW_t& targetResolution(int32_t code) { target = code; return *this; }
    stROW_t& rule(Json r) { rules.push_back(std::move(r)); return *this; }
    stROW_t& answer(uint32_t main, uint32_t sub, std::vector<uint32_t> words_)
    {
        return rule({{"main", main}, {"sub", sub}, {"action", "answer"}, {"result", words_}});
    }
    stROW_t& refuse(uint32_t main, uint32_t sub) { return rule({{"main", main}, {"sub", sub}, {"action", "refuse"}}); }
    stROW_t& failingCommand(std::string command) { failing.push_back(std::move(command)); return *this; }
    stROW_t& file(std::string path, std::string content) { files.emplace_back(std::move(path), std::move(content)); return *this; }
    stROW_t& miniState(std::string machine, int id_) { miniStates[std::move(machine)] = id_; return *this; }

    stROW_t& gives(int value) { result = value; return *this; }
    stROW_t& sends(std::vector<stFRAME_t> f) { frames = std::move(f); return *this; }
    // The operation's commands are its own (tested with it); the row checks what else comes out.
    stROW_t& anyFrames() { framesChecked = false; return *this; }
    stROW_t& bits(uint32_t word0, uint32_t word1 = 0) { bits0 = word0; bits1 = word1; return *this; }
    stROW_t& then(std::size_t offset, int32_t value) { after.emplace_back(offset, value); return *this; }
    stROW_t& toScreen(int messageId, std::string text) { screen.emplace_back(messageId, std::move(text)); return *this; }
    stROW_t& runs(std::string line) { argv.push_back(std::move(line)); return *this; }
    stROW_t& log(std::string line) { logLines.push_back(std::move(line)); return *this; }
    // The line of a caught exception: "error message: " with an empty error text, then the data text.
    stROW_t& caught(const std::string& text) { return log("error message: ").log("json : " + text); }
    stROW_t& logStarting(std::string start) { logStarts.push_back(std::move(start)); return *this; }
    stROW_t& noLog(std::string line) { noLogs.push_back(std::move(line)); return *this; }
    stROW_t& offers(int event) { events.emplace_back(event, 0); return *this; }
};

inline std::ostream& operator<<(std::ostream& out, const stROW_t& row)
{
    return out << row.name;
}

// The camera-link query of the hardware status (sub command 0x100 the SD card, 0x200 the outputs).
inline stFRAME_t statusQuery(uint32_t item)
{
    return F(0x80040100u, item);
}

// Where a "detail" holds ClSvcException::what, an expected answer text writes <site> for the part the
// build decides: "<source path>:<handler>(<line>) [-1] ".
constexpr const char* kSite = "<site>";

// The expected answer as a pattern: the text exact but for <site>.
inline std::regex replyPattern(const std::string& expected, const std::string& handler)
{
    const std::string site = std::string(R"([^"]*\.cpp:)") + handler + R"(\(\d+\) \[-1\] )";
    const std::string marker = kSite;
    std::string pattern;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected.compare(i, marker.size(), marker) == 0) {
            pattern += site;
            i += marker.size() - 1;
            continue;
        }
        const char c = expected[i];
        if (std::string(R"(\^$.|?*+()[]{}/)").find(c) != std::string::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return std::regex(pattern);
}

// An answer record: the id, the text as expected (<site> aside), its length, result 0, zeros after it.
inline void expectReply(const stIPCHEADER_t& answer, int id, const std::string& expected, const std::string& handler)
{
    const std::string text = am::testkit::recordText(answer);
    EXPECT_EQ(answer.id, id);
    EXPECT_TRUE(std::regex_match(text, replyPattern(expected, handler))) << text << "\n" << expected;
    EXPECT_EQ(answer.length, static_cast<int>(text.size()));
    EXPECT_EQ(answer.result, 0);
    const std::string rest(answer.data + text.size(), sizeof(answer.data) - text.size());
    EXPECT_EQ(rest, std::string(rest.size(), '\0')) << "the answer starts all zero";
}

// gtest names from the rows' names: letters and digits, the rest as '_'.
inline std::string rowTestName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        out += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
    }
    return out;
}

// Runs the row through the connecter T (its service's answer to one poll) and checks every column.
class ConnecterRowTest : public hubrig::HubRigTest {
protected:
    template <typename T>
    void run(const stROW_t& row)
    {
        preset(row);
        check(row, deliver<T>(row.id, row.body));
    }

    void TearDown() override
    {
        for (const auto& path : m_planted) {
            root().remove(path);
        }
        hubrig::HubRigTest::TearDown();
    }

    void preset(const stROW_t& row);
    void check(const stROW_t& row, int result);

    std::vector<std::string> m_planted;
};

inline void ConnecterRowTest::preset(const stROW_t& row)
{
    setState(row.state);
    for (const auto& [offset, value] : row.words) {
        setWord(offset, value);
    }
    if (row.target) {
        setTargetResolution(*row.target);
    }
    for (const auto& rule : row.rules) {
        sim().addRule(rule);
    }
    for (const auto& command : row.failing) {
        root().plantFailure(command);
    }
    for (const auto& [path, content] : row.files) {
        ASSERT_TRUE(root().writeFile(path, content, 0755));
        m_planted.push_back(path);
    }
    for (const auto& [machineName, id] : row.miniStates) {
        hubLinks().fixMiniState(machineName, id);
    }
    markFrames();
    root().clearCommandLog();
    LogCapture::instance().mark();
}

inline void ConnecterRowTest::check(const stROW_t& row, int result)
{
    const std::vector<std::string> logged = LogCapture::instance().messages();
    const auto logText = [&logged] {
        std::string all;
        for (const auto& line : logged) {
            all += "  " + line + "\n";
        }
        return all;
    };
    EXPECT_EQ(result, row.result) << logText();
    if (row.framesChecked) {
        EXPECT_EQ(frames(), row.frames);
    }
    EXPECT_EQ(requestWord(0), row.bits0) << std::hex << "word 0: 0x" << requestWord(0);
    EXPECT_EQ(requestWord(1), row.bits1) << std::hex << "word 1: 0x" << requestWord(1);
    for (const auto& [offset, value] : row.after) {
        EXPECT_EQ(wordAt(offset), value) << "block word at offset " << offset;
    }
    const auto screen = screenMessages();
    ASSERT_EQ(screen.size(), row.screen.size()) << "screen messages";
    for (std::size_t i = 0; i < screen.size(); ++i) {
        EXPECT_EQ(screen[i].id, row.screen[i].first);
        EXPECT_EQ(am::testkit::recordText(screen[i]), row.screen[i].second);
        EXPECT_EQ(screen[i].length, static_cast<int32_t>(row.screen[i].second.size()));
        EXPECT_EQ(screen[i].result, 0);
    }
    EXPECT_EQ(standInCalls(), row.argv);
    std::size_t next = 0;
    for (const auto& line : logged) {
        if (next < row.logLines.size() && line == row.logLines[next]) {
            ++next;
        }
    }
    EXPECT_EQ(next, row.logLines.size()) << "missing or out of order: \"" << (next < row.logLines.size() ? row.logLines[next] : "")
                                     << "\"\n" << logText();
    for (const auto& start : row.logStarts) {
        bool found = false;
        for (const auto& line : logged) {
            found = found || line.compare(0, start.size(), start) == 0;
        }
        EXPECT_TRUE(found) << "no line starting \"" << start << "\"\n" << logText();
    }
    for (const auto& line : row.noLogs) {
        EXPECT_TRUE(std::find(logged.begin(), logged.end(), line) == logged.end()) << "logged \"" << line << "\"";
    }
    EXPECT_EQ(miniEvents(), row.events);
}

}  // namespace connecter_rows
