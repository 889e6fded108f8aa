// The README's command tables as rows: the code spans of each row's command and value cells, its
// answer cell, and the values a cell lists, for the tests that check the rows against the code and
// against the device.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace readme {

struct Row {
    std::vector<std::string> keys;    // the code spans of the first cell
    std::vector<std::string> values;  // the code spans of the second
    std::string answer;               // the third cell as written
    int line = 0;
};

inline std::vector<std::string> codeSpans(const std::string& cell)
{
    std::vector<std::string> spans;
    static const std::regex span("`([^`]+)`");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), span); it != std::sregex_iterator(); ++it) {
        spans.push_back((*it)[1]);
    }
    return spans;
}

// The level of a Markdown heading ("### LAN commands" is 3), 0 for any other line.
inline std::size_t headingLevel(const std::string& line)
{
    const std::size_t hashes = line.find_first_not_of('#');
    return hashes != 0 && hashes != std::string::npos && line[hashes] == ' ' ? hashes : 0;
}

// The rows of the first table under the heading (written with its hashes, "### LAN commands"), up to
// the next heading of its level or above; the header row and its rule have no code spans.
inline std::vector<Row> tableUnder(const std::string& heading)
{
    std::ifstream file(std::string(AM_README));
    EXPECT_TRUE(file.good()) << AM_README;
    EXPECT_NE(headingLevel(heading), 0u) << heading;
    std::vector<Row> rows;
    std::string line;
    bool inside = false;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (const std::size_t level = headingLevel(line); level != 0) {
            if (inside && level <= headingLevel(heading)) {
                break;
            }
            inside = inside || line == heading;
            continue;
        }
        if (!inside || line.rfind("| `", 0) != 0) {
            if (inside && !rows.empty() && line.rfind("|", 0) != 0) {
                break;
            }
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream stream(line.substr(1));
        std::string cell;
        while (std::getline(stream, cell, '|')) {
            cells.push_back(cell);
        }
        EXPECT_GE(cells.size(), 3u) << "README line " << number;
        if (cells.size() >= 2) {
            rows.push_back({codeSpans(cells[0]), codeSpans(cells[1]), cells.size() >= 3 ? cells[2] : "", number});
        }
    }
    EXPECT_FALSE(rows.empty()) << "no table under " << heading;
    return rows;
}

// A listed value and whether the code must take it: a range "A to B" gives its two ends, taken, and
// the numbers just outside, refused.
inline std::vector<std::pair<std::string, bool>> samples(const std::string& value)
{
    static const std::regex range("(-?[0-9]+) to (-?[0-9]+)");
    std::smatch found;
    if (!std::regex_search(value, found, range)) {
        return {{value, true}};
    }
    const long low = std::stol(found[1]);
    const long high = std::stol(found[2]);
    const auto with = [&](long n) { return found.prefix().str() + std::to_string(n) + found.suffix().str(); };
    return {{with(low), true}, {with(high), true}, {with(low - 1), false}, {with(high + 1), false}};
}

// "@MNS;RES" is the key "MNSRES"; "ON;1" the parameters "ON" and "1".
inline std::string serialKey(const std::string& command)
{
    std::string key;
    for (const char c : command) {
        if (c != '@' && c != ';') {
            key += c;
        }
    }
    return key;
}

inline std::vector<std::string> serialParameters(const std::string& text)
{
    std::vector<std::string> parameters;
    std::stringstream stream(text);
    std::string parameter;
    while (std::getline(stream, parameter, ';')) {
        parameters.push_back(parameter);
    }
    return parameters;
}

}  // namespace readme
