// umcmon tests: runs the real program in a sandbox root with a register model and reads what it left.
#pragma once

#include "am_testkit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace umctest {

// A register model file as the program reads it.
class Model {
public:
    Model& reg(uint32_t address, uint32_t value);
    // Sets (or clears) mask bits on the read after the first `after` reads since the last write.
    Model& rule(uint32_t address, uint32_t mask, bool set, long after);
    Model& counter(uint32_t address, uint32_t step, uint32_t tick = 0);
    std::string text() const { return m_json.dump(); }

private:
    nlohmann::json m_json = {{"registers", nlohmann::json::object()},
                             {"rules", nlohmann::json::array()},
                             {"counters", nlohmann::json::array()}};
};

struct Access {
    char kind;  // 'R' or 'W'
    uint32_t address;
    uint32_t value;
};

struct Session {
    std::string out;                   // standard output, prompts included
    std::string err;                   // standard error
    int status = -1;
    std::vector<std::string> outputs;  // what each line after the chip choice printed
    std::map<uint32_t, uint32_t> image;
    std::vector<Access> log;

    uint32_t at(uint32_t address) const;
    std::vector<Access> writes() const;
    int reads(uint32_t address) const;
    int count(const std::string& text) const;  // occurrences in standard error
};

// Register values by address, as a case table gives them.
using Registers = std::vector<std::pair<uint32_t, uint32_t>>;
Model withRegisters(const Registers& registers);
// Every register of the table holds its value in the session's image.
void expectRegisters(const Session& r, const Registers& expected, const std::string& label);

std::string umcmonPath();
std::string lines(const std::vector<std::string>& commands);
std::vector<std::string> splitPrompts(const std::string& out);
int occurrences(const std::string& text, const std::string& part);
::testing::AssertionResult startsWith(const std::string& text, const std::string& start);

// One sandbox root for all tests of a suite (laying one out costs more than a run of the tool);
// each test starts with a fresh, empty physical memory.
class UmcmonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Chooses the chip (unless variant is empty), runs the commands on the model, reads its files.
    Session run(const std::vector<std::string>& commands, const Model& model = Model(),
            const std::string& variant = "tz100a");
    // The same on the window over the sandbox's "/dev/mem".
    Session runOnWindow(const std::vector<std::string>& commands, const std::string& variant = "tz100a");
    std::vector<std::pair<std::string, std::string>> modelEnv(const Model& model);
    void readModelFiles(Session* run);

    static am::testkit::SandboxRoot* s_sandbox;
    am::testkit::SandboxRoot& sandbox{*s_sandbox};
};

}  // namespace umctest
