// The README's command tables against the programs' own: every command of the code has its row, every
// row names a command of the code, and every value a row lists is one the code takes; its region
// table against the region screen's window.
#include "ClConfFileReader.h"
#include "ClIPCCommandCreator.h"
#include "clNwCmdConverter.h"
#include "clNwCmdExecutor.h"
#include "readme_tables.h"
#include "serial_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Json = am::json::Json;
using readme::Row;
using readme::samples;
using readme::serialKey;
using readme::serialParameters;
using readme::tableUnder;

namespace {

// Turns a word list into a set so that comparisons ignore order. A word listed twice collapses to
// one, so the duplicate rows of a table have to be caught at insertion, before any set comparison.
std::set<std::string> asSet(const std::vector<std::string>& words)
{
    return {words.begin(), words.end()};
}

// What one side has and the other lacks, for the failure message.
std::string difference(const std::set<std::string>& readme, const std::set<std::string>& code)
{
    // Two passes, one for each direction, so a renamed command shows up twice: its new name
    // missing from the README and its old name not in the code. Equal sets give an empty text.
    std::string text;
    for (const auto& word : code) {
        if (readme.count(word) == 0) {
            text += " missing from the README: \"" + word + "\";";
        }
    }
    for (const auto& word : readme) {
        if (code.count(word) == 0) {
            text += " not in the code: \"" + word + "\";";
        }
    }
    return text;
}

// Whether the converter takes {word: value}; the two commands it carries out itself are judged
// without touching the network.
bool takes(ClNetworkCommandConverter& converter, const std::string& word, const Json& value)
{
    // The request carries a single member, so the verdict concerns this word and value alone.
    const Json request = Json::object({{word, value}});
    if (word == "network setting") {
        return ClNetworkCommandConverter::judgeNetworkSetting(request).kind !=
               ClNetworkCommandConverter::stNetworkSetting_t::eKind::refused;
    }
    if (word == "hostname") {
        // The type test has to come first: only a string may reach get<std::string>(), and any
        // other value counts as refused.
        return value.is_string() && ClNetworkCommandConverter::isAcceptedHostName(value.get<std::string>());
    }
    // Only the sign of the result matters here: a negative one means refused, and the converted
    // output is dropped.
    Json out;
    return converter.convertCommand(request, out, 1, "192.0.2.7", "network") >= 0;
}

TEST(ReadmeTables, theLanTableListsEveryCommandWithTheValuesTheCodeTakes)
{
    ClNetworkCommandConverter converter;
    ClNetworkCommandExecutor executor;
    // The code's words come in three groups, matching what a value cell can say: values to set,
    // "get" and "status". A word may belong to more than one.
    const std::set<std::string> setWords = asSet(ClNetworkCommandConverter::commandWords());
    const std::set<std::string> getWords = asSet(executor.getWords());
    const std::set<std::string> statusWords = asSet(executor.statusWords());

    std::set<std::string> rowWords;
    std::set<std::string> rowSets;
    std::set<std::string> rowGets;
    std::set<std::string> rowStatus;
    for (const Row& row : tableUnder("### LAN commands")) {
        ASSERT_EQ(row.keys.size(), 1u) << "README line " << row.line;
        // The code span keeps its JSON quotes, so parsing it both strips them and proves that the
        // README shows the word as a JSON string.
        const Json key = am::json::parse(row.keys[0]);
        ASSERT_TRUE(key.is_string()) << "README line " << row.line << ": " << row.keys[0];
        const std::string word = key.get<std::string>();
        EXPECT_TRUE(rowWords.insert(word).second) << "two rows of \"" << word << "\"";
        for (const std::string& value : row.values) {
            // Compared as raw text with its quotes, before any parsing, so these two entries are
            // sorted out and never tried as values to set.
            if (value == R"("get")") {
                rowGets.insert(word);
                continue;
            }
            if (value == R"("status")") {
                rowStatus.insert(word);
                continue;
            }
            rowSets.insert(word);
            // A range is tried at its edges: "0 to 100" gives 0 and 100, which the converter must
            // take, and -1 and 101, which it must refuse. Any other value is tried once as written
            // and must be taken.
            for (const auto& [text, taken] : samples(value)) {
                const Json parsed = am::json::parse(text);
                // Text that is no JSON ends the test here, so a typing error in the README is not
                // mistaken for a refusal by the converter.
                ASSERT_FALSE(parsed.is_discarded()) << "README line " << row.line << ": " << text;
                EXPECT_EQ(takes(converter, word, parsed), taken)
                    << "README line " << row.line << ": {\"" << word << "\": " << text << "}";
            }
        }
    }
    // The union checks that each word has a row at all; the three comparisons after it check that
    // the row's value cell puts the word in the right groups.
    std::set<std::string> codeWords = setWords;
    codeWords.insert(getWords.begin(), getWords.end());
    codeWords.insert(statusWords.begin(), statusWords.end());
    EXPECT_EQ(rowWords, codeWords) << difference(rowWords, codeWords);
    EXPECT_EQ(rowSets, setWords) << difference(rowSets, setWords);
    EXPECT_EQ(rowGets, getWords) << difference(rowGets, getWords);
    EXPECT_EQ(rowStatus, statusWords) << difference(rowStatus, statusWords);
}

TEST(ReadmeTables, theSerialTableListsEveryCommandWithTheParametersTheCodeTakes)
{
    ClIPCCommandCreator creator;
    const ClConfFileReader reader;
    const std::set<std::string> setKeys = asSet(creator.commandKeys());
    const std::set<std::string> getKeys = asSet(reader.commandKeys());

    std::set<std::string> rowKeys;
    for (const Row& row : tableUnder("### Serial commands")) {
        ASSERT_FALSE(row.keys.empty()) << "README line " << row.line;
        int sets = 0;
        // One row may name several commands; each SET command among them is tried with all the
        // values of the row.
        for (const std::string& command : row.keys) {
            const std::string key = serialKey(command);
            EXPECT_TRUE(rowKeys.insert(key).second) << "two rows of " << command;
            EXPECT_TRUE(setKeys.count(key) != 0 || getKeys.count(key) != 0)
                << "README line " << row.line << ": " << command << " is no command";
            // A key known only to the reader has no parameters to try. A key known to both sides
            // goes on and is tried as a SET command.
            if (setKeys.count(key) == 0) {
                continue;
            }
            ++sets;
            // A SET command whose row lists no values still gets one round of the loop, and the
            // creator must accept it.
            const std::vector<std::string> values = row.values.empty() ? std::vector<std::string>{""} : row.values;
            for (const std::string& value : values) {
                for (const auto& [text, taken] : samples(value)) {
                    // The frame is built anew for each sample, so nothing createCommand may do to
                    // one carries over to the next.
                    ClCommand frame = serialtest::makeCommand(key, serialParameters(text));
                    EXPECT_EQ(creator.createCommand(&frame, "serial"), taken)
                        << "README line " << row.line << ": " << command << ";" << text;
                }
            }
        }
        // Values beside commands that are all GET would have been skipped above without a trial,
        // so they are reported here.
        EXPECT_TRUE(sets > 0 || row.values.empty())
            << "README line " << row.line << ": parameters of no SET command";
    }
    std::set<std::string> codeKeys = setKeys;
    codeKeys.insert(getKeys.begin(), getKeys.end());
    EXPECT_EQ(rowKeys, codeKeys) << difference(rowKeys, codeKeys);
}

// The region screen as its window lays it out: each button's letter with its place, where each
// arrow leads from it, and the word OK sends.
struct stREGION_BUTTON_t {
    int x = 0;
    int y = 0;
    std::map<int, std::string> arrows;  // key code: the letter it leads to ("" stays)
    std::string word;
};

std::map<std::string, stREGION_BUTTON_t> regionButtons()
{
    std::ifstream file(std::string(AM_REGION_QML));
    EXPECT_TRUE(file.good()) << AM_REGION_QML;
    std::stringstream text;
    text << file.rdbuf();
    const std::string qml = text.str();
    std::map<std::string, stREGION_BUTTON_t> buttons;
    // Fits only entries written with exactly this spacing and field order; others are passed over
    // silently, and the test's count of buttons notices the loss. An arrow's letter may be empty.
    static const std::regex place(R"re("(\w)": \{ param: "\w+", x: (\d+), y: (\d+), up: "(\w?)", down: "(\w?)", left: "(\w?)", right: "(\w?)" \})re");
    for (auto it = std::sregex_iterator(qml.begin(), qml.end(), place); it != std::sregex_iterator(); ++it) {
        stREGION_BUTTON_t& button = buttons[(*it)[1]];
        button.x = std::stoi((*it)[2]);
        button.y = std::stoi((*it)[3]);
        // The key codes follow the captures: 46 is up, 30 down, 34 left and 37 right.
        button.arrows = {{46, (*it)[4]}, {30, (*it)[5]}, {34, (*it)[6]}, {37, (*it)[7]}};
    }
    std::smatch words;
    EXPECT_TRUE(std::regex_search(qml, words, std::regex(R"(property var words: \(\{([^}]*)\}\))")));
    const std::string list = words[1];
    static const std::regex word(R"re("(\w)": "(\w+)")re");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator(); ++it) {
        // A letter found only in the word list creates a new button here, without arrows, which
        // also upsets the count.
        buttons[(*it)[1]].word = (*it)[2];
    }
    return buttons;
}

TEST(ReadmeTables, theRegionTableNamesTheButtonsTheScreenShowsTheirKeysAndWords)
{
    const auto buttons = regionButtons();
    ASSERT_EQ(buttons.size(), 5u);
    std::ifstream readme(std::string(AM_README));
    std::string line;
    while (std::getline(readme, line) && line != "| region | button (its place) | keys (codes) | the word | the screen's language |") {
    }
    ASSERT_FALSE(readme.eof()) << "no region table";
    std::getline(readme, line);  // the rule
    // Captures the button's letter, its row, its side, the key codes and the word. A label ending
    // in a colon may stand before the codes and is skipped.
    static const std::regex row(R"re(\| [^|]+ \| "V9M_Area_(\w)3_N" \((top|middle|bottom) (left|right)\)[^|]* \| (?:[^:|]+: )?([0-9, ]+) \| `(\w+)` \| [^|]+ \|)re");
    std::set<std::string> named;
    while (std::getline(readme, line) && line.rfind("|", 0) == 0) {
        std::smatch cells;
        ASSERT_TRUE(std::regex_match(line, cells, row)) << line;
        // The README writes the letter in upper case within the button's name, while the map is
        // keyed by the lower-case letter.
        const std::string letter(1, static_cast<char>(std::tolower(cells.str(1)[0])));
        ASSERT_EQ(buttons.count(letter), 1u) << line;
        EXPECT_TRUE(named.insert(letter).second) << "two rows of " << letter;
        const stREGION_BUTTON_t& button = buttons.at(letter);
        const std::map<std::string, int> rows = {{"top", 168}, {"middle", 242}, {"bottom", 316}};
        EXPECT_EQ(button.y, rows.at(cells[2])) << line;
        EXPECT_EQ(button.x, cells[3] == "left" ? 50 : 420) << line;
        EXPECT_EQ(button.word, cells.str(5)) << line;
        // From the button selected at the start the arrows lead to the row's button, then Enter
        // shows the question and Enter on OK sends the word.
        std::vector<int> codes;
        std::stringstream keys(cells[4]);
        for (std::string code; std::getline(keys, code, ',');) {
            // std::stoi skips leading blanks, so "30, 32, 32" splits at the commas without
            // trimming.
            codes.push_back(std::stoi(code));
        }
        // Guards the end() - 2 arithmetic below, which needs at least two codes.
        ASSERT_GE(codes.size(), 2u) << line;
        EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{32, 32})) << line;
        std::string at = "e";
        // Walks all codes but the last two. With "30, 32, 32" there is one step, along the down
        // arrow of "e". A code that is none of the four arrows makes at() throw, which fails the
        // test.
        for (auto code = codes.begin(); code != codes.end() - 2; ++code) {
            const std::string next = buttons.at(at).arrows.at(*code);
            at = next.empty() ? at : next;
        }
        EXPECT_EQ(at, letter) << line;
    }
    // Each letter in the set is a known button and was inserted once, so equal sizes mean that no
    // button lacks a row.
    EXPECT_EQ(named.size(), buttons.size());
}

}  // namespace
