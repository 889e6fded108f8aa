// umcmon tests: runs the real program in a sandbox root with a register model and reads what it left.
#include "umcmon_support.h"

#include <cstdio>
#include <cstdlib>

namespace umctest {

namespace {

// Fixed width and lower case give an address one spelling, so it is one key in the model's
// register object. The ten characters and the terminator fit the buffer.
std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// A path inside the sandbox root, handed to the program as it stands. The program's final
// registers and access log are read back from the same path with ".image" and ".log" added.
constexpr const char* MODEL_PATH = "/umc/model.json";

}  // namespace

// A second value for the same address replaces the first, unlike rules and counters, which are
// appended and may share an address.
Model& Model::reg(uint32_t address, uint32_t value)
{
    m_json["registers"][hex(address)] = hex(value);
    return *this;
}

Model& Model::rule(uint32_t address, uint32_t mask, bool set, long after)
{
    m_json["rules"].push_back({{"address", hex(address)}, {"mask", hex(mask)}, {"set", set}, {"after", after}});
    return *this;
}

// A tick of 0 stands for the counter's own address, so address 0 can't be named as the tick.
Model& Model::counter(uint32_t address, uint32_t step, uint32_t tick)
{
    m_json["counters"].push_back({{"address", hex(address)}, {"step", step}, {"tick", hex(tick ? tick : address)}});
    return *this;
}

// An address missing from the image reads as 0, so an expected 0 doesn't prove that the register
// was ever touched.
uint32_t Session::at(uint32_t address) const
{
    const auto found = image.find(address);
    return found == image.end() ? 0 : found->second;
}

// Keeps the order of the log, so tests can compare sequences of writes.
std::vector<Access> Session::writes() const
{
    std::vector<Access> result;
    for (const auto& access : log) {
        if (access.kind == 'W') {
            result.push_back(access);
        }
    }
    return result;
}

int Session::reads(uint32_t address) const
{
    int n = 0;
    for (const auto& access : log) {
        n += access.kind == 'R' && access.address == address ? 1 : 0;
    }
    return n;
}

int Session::count(const std::string& text) const
{
    return occurrences(err, text);
}

// Counts without overlap, "aa" once in "aaa". The part must not be empty, or the search would
// never move on.
int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        n++;
    }
    return n;
}

::testing::AssertionResult startsWith(const std::string& text, const std::string& start)
{
    // A text shorter than the start compares unequal, so it needs no check of its own.
    if (text.compare(0, start.size(), start) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << text.substr(0, start.size() + 40) << "\" does not start with \""
                                         << start << "\"";
}

Model withRegisters(const Registers& registers)
{
    Model model;
    for (const auto& [address, value] : registers) {
        model.reg(address, value);
    }
    return model;
}

// Doesn't stop at the first mismatch, so one run shows every wrong register of a case.
void expectRegisters(const Session& r, const Registers& expected, const std::string& label)
{
    for (const auto& [address, value] : expected) {
        EXPECT_EQ(r.at(address), value) << label << " at " << std::hex << address;
    }
}

std::string umcmonPath()
{
    return am::testkit::SandboxRoot::buildDir() + "/tools/umcmon/umcmon";
}

std::string lines(const std::vector<std::string>& commands)
{
    std::string text;
    for (const auto& command : commands) {
        text += command + "\n";
    }
    return text;
}

// Gives one part more than there are prompts: "$ $ a\n$ " becomes "", "", "a\n" and "". The prompt
// is found by its text alone, so a "$ " inside a command's output would split it too.
std::vector<std::string> splitPrompts(const std::string& out)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = out.find("$ "); at != std::string::npos; at = out.find("$ ", start)) {
        parts.push_back(out.substr(start, at - start));
        start = at + 2;
    }
    parts.push_back(out.substr(start));
    return parts;
}

// Must be set before a test object is built, because the fixture's sandbox reference is bound from
// it at construction. SetUpTestSuite() runs early enough for that.
am::testkit::SandboxRoot* UmcmonTest::s_sandbox = nullptr;

void UmcmonTest::SetUpTestSuite()
{
    s_sandbox = new am::testkit::SandboxRoot();
}

void UmcmonTest::TearDownTestSuite()
{
    delete s_sandbox;
    s_sandbox = nullptr;
}

void UmcmonTest::SetUp()
{
    // Removed first so that words written by the previous test don't survive. The result is
    // ignored, since there may be no file to remove.
    sandbox.remove("/dev/mem");
    ASSERT_TRUE(sandbox.makePhysicalMemory(0x4B110000ull));
}

// Writes the model file as well as naming it, so it has to be called before the program starts.
std::vector<std::pair<std::string, std::string>> UmcmonTest::modelEnv(const Model& model)
{
    EXPECT_TRUE(sandbox.writeFile(MODEL_PATH, model.text()));
    // The leak check at every exit would double the cost of the many short runs on the model; the
    // runs on the window and the fuzz target (in one process) keep it.
    return {{"UMCMON_REGISTER_MODEL", MODEL_PATH}, {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0"}};
}

void UmcmonTest::readModelFiles(Session* r)
{
    const std::string image = sandbox.readFile(std::string(MODEL_PATH) + ".image");
    for (const char* line = image.c_str(); *line != '\0';) {
        char* end = nullptr;
        // A line holds an address and its value, both hexadecimal. The first conversion leaves end
        // behind the address, where the second goes on.
        const auto address = static_cast<uint32_t>(std::strtoul(line, &end, 16));
        r->image[address] = static_cast<uint32_t>(std::strtoul(end, &end, 16));
        // Steps over the newline, or stays on the terminator when the last line has none, which
        // ends the loop.
        line = *end == '\n' ? end + 1 : end;
    }
    // "R 0x1d010000 0x00000001" per access; read by hand, since a log may hold 200000 lines.
    const std::string log = sandbox.readFile(std::string(MODEL_PATH) + ".log");
    for (const char* line = log.c_str(); *line != '\0';) {
        char* end = nullptr;
        const char kind = line[0];
        const auto address = static_cast<uint32_t>(std::strtoul(line + 1, &end, 16));
        const auto value = static_cast<uint32_t>(std::strtoul(end, &end, 16));
        r->log.push_back({kind, address, value});
        line = *end == '\n' ? end + 1 : end;
    }
}

// Expects a clean exit of every run, so a test of a failing start has to call runTool() itself.
// The commands counted don't include the chip line.
static void fill(Session* r, const am::testkit::stTOOL_RUN_t& result, bool chosen, size_t commands)
{
    r->out = result.out;
    r->err = result.err;
    r->status = result.status;
    std::vector<std::string> parts = splitPrompts(result.out);
    // parts[0] precedes the first prompt; with a chip line, parts[1] is what it printed.
    const size_t first = chosen ? 2 : 1;
    // With a chip line and two commands there are four prompts and five parts. Parts 2 and 3 are
    // the commands' outputs and part 4 is what followed the last prompt, hence the size of
    // commands + 1 below.
    for (size_t i = first; i < parts.size(); i++) {
        r->outputs.push_back(parts[i]);
    }
    // A run that ended early leaves the missing outputs empty (its status and output tell why).
    if (r->outputs.size() < commands + 1) {
        r->outputs.resize(commands + 1);
    }
    EXPECT_EQ(r->status, 0) << result.err;
}

Session UmcmonTest::run(const std::vector<std::string>& commands, const Model& model, const std::string& variant)
{
    std::vector<std::string> all;
    if (!variant.empty()) {
        all.push_back("umc common set version " + variant);
    }
    all.insert(all.end(), commands.begin(), commands.end());
    Session r;
    // modelEnv() is evaluated as an argument, so the model file is in place before the tool runs;
    // the files the tool leaves can only be read afterwards.
    fill(&r, am::testkit::runTool({umcmonPath()}, lines(all), modelEnv(model)), !variant.empty(), commands.size());
    readModelFiles(&r);
    return r;
}

// Names no model and reads no model files, so image and log stay empty and at() gives 0 for any
// address. Stored values have to be checked in the sandbox's memory file instead.
Session UmcmonTest::runOnWindow(const std::vector<std::string>& commands, const std::string& variant)
{
    std::vector<std::string> all;
    if (!variant.empty()) {
        all.push_back("umc common set version " + variant);
    }
    all.insert(all.end(), commands.begin(), commands.end());
    Session r;
    fill(&r, am::testkit::runTool({umcmonPath()}, lines(all)), !variant.empty(), commands.size());
    return r;
}

}  // namespace umctest
