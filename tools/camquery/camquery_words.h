// Texts of camquery: the bounded argument and output texts, and the interpretation of camlink's output words.
#pragma once

#include <string>
#include <vector>

namespace camquery {

// Longest argument text, collected text and command line.
constexpr size_t kTextMax = 255;

// Appends text to the bounded text; what does not fit is cut.
void appendBounded(std::string& bounded, const std::string& text);

// A child's output as one text: its lines (read in pieces of up to kTextMax characters) without
// their line ends, each followed by one blank, cut at kTextMax.
std::string collectOutput(const std::string& output);

// The second stage's argv: "camquery -i 1 -r <count> <collected>" cut at kTextMax and split at blanks.
std::vector<std::string> secondStageArgv(int count, const std::string& collected);

// Interpret mode: the values 5, 9, 13 and 17 words after the first "Receive" "response." pair,
// count of them joined by commas. False (nothing to print) without the pair, with a count
// outside 1 to 4, or when the words end before the last value asked for.
bool interpretWords(int count, const std::vector<std::string>& words, std::string& line);

}  // namespace camquery
