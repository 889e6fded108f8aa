// Camera-link query tool camquery: runs camlink, then itself on camlink's output words, and prints the result values.
#include "camquery_words.h"

#include "am_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Both stages run with argv, never through a shell: the second gets the collected text split
// at blanks, the words the shell made of it. A stage whose pipe cannot be opened ends the run
// with 0 and prints nothing; a program that is missing or fails is only output not collected.
int runMode(int count, const std::vector<std::string>& operands)
{
    std::string arguments;
    for (const auto& operand : operands) {
        camquery::appendBounded(arguments, operand + " ");
    }
    std::vector<std::string> first = {"camlink"};
    first.insert(first.end(), operands.begin(), operands.end());
    std::string output;
    if (am::runCommandStatus(first, &output) == am::kNoPipe) {
        return 0;
    }
    const std::string collected = camquery::collectOutput(output);

    output.clear();
    if (am::runCommandStatus(camquery::secondStageArgv(count, collected), &output) == am::kNoPipe) {
        return 0;
    }
    std::printf("%s\n", camquery::collectOutput(output).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int interpret = 0;
    int count = 2;
    int option;
    while ((option = ::getopt(argc, argv, "i:r:")) != -1) {
        if (option == 'i') {
            interpret = std::atoi(optarg);
        } else if (option == 'r') {
            count = std::atoi(optarg);
        }
    }
    const std::vector<std::string> operands(argv + optind, argv + argc);
    if (interpret == 0) {
        return runMode(count, operands);
    }
    std::string line;
    if (!camquery::interpretWords(count, operands, line)) {
        return 0;
    }
    std::printf("%s\n", line.c_str());
    return 1;
}
