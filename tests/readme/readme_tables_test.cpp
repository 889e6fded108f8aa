// The README's command tables against the programs' own: every command of the code has its row, every
// row names a command of the code, and every value a row lists is one the code takes.
#include "ClConfFileReader.h"
#include "ClIPCCommandCreator.h"
#include "clNwCmdConverter.h"
#include "clNwCmdExecutor.h"
#include "readme_tables.h"
#include "serial_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using Json = am::json::Json;
using readme::Row;
using readme::samples;
using readme::serialKey;
using readme::serialParameters;
using readme::tableUnder;

namespace {

std::set<std::string> asSet(const std::vector<std::string>& words)
{
    return {words.begin(), words.end()};
}

// What one side has and the other lacks, for the failure message.
std::string difference(const std::set<std::string>& readme, const std::set<std::string>& code)
{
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
    const Json request = Json::object({{word, value}});
    if (word == "network setting") {
        return ClNetworkCommandConverter::judgeNetworkSetting(request).kind !=
               ClNetworkCommandConverter::stNetworkSetting_t::eKind::refused;
    }
    if (word == "hostname") {
        return value.is_string() && ClNetworkCommandConverter::isAcceptedHostName(value.get<std::string>());
    }
    Json out;
    return converter.convertCommand(request, out, 1, "192.0.2.7", "network") >= 0;
}

TEST(ReadmeTables, theLanTableListsEveryCommandWithTheValuesTheCodeTakes)
{
    ClNetworkCommandConverter converter;
    ClNetworkCommandExecutor executor;
    const std::set<std::string> setWords = asSet(ClNetworkCommandConverter::commandWords());
    const std::set<std::string> getWords = asSet(executor.getWords());
    const std::set<std::string> statusWords = asSet(executor.statusWords());

    std::set<std::string> rowWords;
    std::set<std::string> rowSets;
    std::set<std::string> rowGets;
    std::set<std::string> rowStatus;
    for (const Row& row : tableUnder("### LAN commands")) {
        ASSERT_EQ(row.keys.size(), 1u) << "README line " << row.line;
        const Json key = am::json::parse(row.keys[0]);
        ASSERT_TRUE(key.is_string()) << "README line " << row.line << ": " << row.keys[0];
        const std::string word = key.get<std::string>();
        EXPECT_TRUE(rowWords.insert(word).second) << "two rows of \"" << word << "\"";
        for (const std::string& value : row.values) {
            if (value == R"("get")") {
                rowGets.insert(word);
                continue;
            }
            if (value == R"("status")") {
                rowStatus.insert(word);
                continue;
            }
            rowSets.insert(word);
            for (const auto& [text, taken] : samples(value)) {
                const Json parsed = am::json::parse(text);
                ASSERT_FALSE(parsed.is_discarded()) << "README line " << row.line << ": " << text;
                EXPECT_EQ(takes(converter, word, parsed), taken)
                    << "README line " << row.line << ": {\"" << word << "\": " << text << "}";
            }
        }
    }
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
        for (const std::string& command : row.keys) {
            const std::string key = serialKey(command);
            EXPECT_TRUE(rowKeys.insert(key).second) << "two rows of " << command;
            EXPECT_TRUE(setKeys.count(key) != 0 || getKeys.count(key) != 0)
                << "README line " << row.line << ": " << command << " is no command";
            if (setKeys.count(key) == 0) {
                continue;
            }
            ++sets;
            const std::vector<std::string> values = row.values.empty() ? std::vector<std::string>{""} : row.values;
            for (const std::string& value : values) {
                for (const auto& [text, taken] : samples(value)) {
                    ClCommand frame = serialtest::makeCommand(key, serialParameters(text));
                    EXPECT_EQ(creator.createCommand(&frame, "serial"), taken)
                        << "README line " << row.line << ": " << command << ";" << text;
                }
            }
        }
        EXPECT_TRUE(sets > 0 || row.values.empty())
            << "README line " << row.line << ": parameters of no SET command";
    }
    std::set<std::string> codeKeys = setKeys;
    codeKeys.insert(getKeys.begin(), getKeys.end());
    EXPECT_EQ(rowKeys, codeKeys) << difference(rowKeys, codeKeys);
}

}  // namespace
