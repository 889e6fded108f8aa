// Command runner: runs a program with an argument vector, never through a shell.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace am {

// The command as logs show it: the arguments joined by blanks, as the device would run it.
std::string commandText(const std::vector<std::string>& argv);

// Runs argv[0] with argv. An absolute program path and every absolute argument go
// through devicePath; a bare name is looked up on PATH. 0 only when the program
// ended normally with exit status 0; -1 otherwise (not found, signalled, non-zero).
// With output, standard output is captured into it.
int runCommand(const std::vector<std::string>& argv, std::string* output = nullptr);

// As runCommand, but returns the exit status (0 to 255) of a program that ended
// normally, -1 when it could not be started (not found, not executable) or was ended
// by a signal, and kNoPipe when no pipe or process could be made for it (descriptors
// or processes used up). With input, the text is written to its standard input
// (otherwise it reads /dev/null).
constexpr int kNoPipe = -2;
int runCommandStatus(const std::vector<std::string>& argv, std::string* output = nullptr,
                     const std::string* input = nullptr);

// The argv that runs a script through the system shell: "/bin/sh", the script's path as its one
// command argument, then the script's own arguments. A script without a "#!" line runs too, and
// nothing of the path or the arguments is ever read as shell text.
std::vector<std::string> shellScriptArgv(const std::vector<std::string>& scriptArgv);

// Extra environment entries for the child, NAME and value; an absolute value is
// mapped as an absolute argument is.
using CommandEnv = std::vector<std::pair<std::string, std::string>>;

// As runCommand, with the entries added to (or replacing in) the child's environment.
int runCommand(const std::vector<std::string>& argv, const CommandEnv& env, std::string* output = nullptr);

}  // namespace am
